#!/usr/bin/env bash
# The saver with hostile meshes in its data folder:
#   hostile_e2e.sh <veltrane> <data folder> <most milliseconds to stop>
# One mesh announces 1M triangles of random bits (rejected at load), two
# hold the most a mesh may have of random bits, and one as many triangles
# that each cover the whole screen. In the clock scene, which draws them,
# Escape ends /s and SIGTERM ends the hack within the given time, each with
# exit code 0. Exit code 77 means skipped.
set -u
veltrane="$1"
data="$2"
limit_ms="$3"

fail() { echo "FAIL: $*" >&2; exit 1; }
[ -n "${DISPLAY:-}" ] || { echo "no DISPLAY: skipped"; exit 77; }
command -v xdotool >/dev/null || { echo "no xdotool: skipped"; exit 77; }

export LSAN_OPTIONS="suppressions=$(cd "$(dirname "$0")" && pwd)/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
work="$(mktemp -d)"
pid=
cleanup() {
  [ -n "$pid" ] && kill -9 "$pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
export XDG_CONFIG_HOME="$work/config"
mkdir -p "$XDG_CONFIG_HOME" "$work/data"
for name in veltrane.tga kessorin.pcx clock.pcx hand.pcx flare.tga; do
  ln -s "$data/$name" "$work/data/$name"
done
# header: a word, then the triangle count; then 60 bytes a triangle
mesh() { perl -e 'print pack("V V", 0, $ARGV[0])' "$1"; }
{ mesh 1048576; head -c $((60 * 1048576)) /dev/urandom; } >"$work/data/hand.msh"
{ mesh 4096; head -c $((60 * 4096)) /dev/urandom; } >"$work/data/geo.msh"
{ mesh 4096; head -c $((60 * 4096)) /dev/urandom; } >"$work/data/clk.msh"
# In the plane x = 0, 1e5 across: turned by 180 degrees it faces the viewer.
{ mesh 4096; perl -e 'print pack("f<15", 0, 0, 0, -1e5, -1e5, 0, 1, 0, -1e5, 1e5, 1, 0, 0, 1e5, 0) x 4096'; } \
  >"$work/data/clockf.msh"

# Waits for the saver to end: sets code (its exit code, or "timeout") and ms
# (the milliseconds since $1).
wait_end() {
  local since="$1"
  code=timeout
  ms=
  for _ in $(seq 1 3000); do
    if ! kill -0 "$pid" 2>/dev/null; then
      ms=$(($(date +%s%3N) - since))
      code=0
      wait "$pid" || code=$?
      pid=
      return
    fi
    sleep 0.01
  done
}

# The logo lasts some 6.3 s at --delay 0 (longer where frames are slow, as
# under the sanitizers), then the clock scene draws the meshes and says once
# that they cover the screen more than a frame may draw.
wait_for_clock() {
  local i
  for i in $(seq 1 600); do
    grep -q "gfxDrawMesh: the meshes cover the screen more than" "$work/err" && return 0
    kill -0 "$pid" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}

VELTRANE_DATA_DIR="$work/data" "$veltrane" --delay 0 2>"$work/err" &
pid=$!
window=
for _ in $(seq 1 100); do
  window="$(xdotool search --onlyvisible --name '^Veltrane$' 2>/dev/null | head -n 1)"
  [ -n "$window" ] && break
  kill -0 "$pid" 2>/dev/null || { cat "$work/err" >&2; fail "veltrane ended before its window appeared"; }
  sleep 0.1
done
[ -n "$window" ] || { cat "$work/err" >&2; fail "no window within 10 s"; }
wait_for_clock || { cat "$work/err" >&2; fail "the clock scene never drew the screen-covering mesh"; }
xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window" 2>/dev/null
start=$(date +%s%3N)
xdotool key Escape
wait_end "$start"
[ "$code" != timeout ] || { cat "$work/err" >&2; fail "Escape did not end the saver within 30 s"; }
[ "$code" -eq 0 ] || { cat "$work/err" >&2; fail "exit code $code after Escape, expected 0"; }
echo "/s ended ${ms} ms after Escape"
[ "$ms" -le "$limit_ms" ] || { cat "$work/err" >&2; fail "/s ended ${ms} ms after Escape, more than $limit_ms"; }
grep -qF "Mesh file has 1048576 triangles, more than the 4096 a mesh may have, left empty: $work/data/hand.msh" \
  "$work/err" || { cat "$work/err" >&2; fail "the 1M-triangle mesh was not refused"; }

# The hack in the root window, ended by SIGTERM as xscreensaver does.
VELTRANE_DATA_DIR="$work/data" "$veltrane" --root --delay 0 2>"$work/err" &
pid=$!
wait_for_clock || { cat "$work/err" >&2; fail "the hack's clock scene never drew the screen-covering mesh"; }
kill -0 "$pid" 2>/dev/null || { cat "$work/err" >&2; fail "the hack ended by itself"; }
start=$(date +%s%3N)
kill -TERM "$pid"
wait_end "$start"
[ "$code" != timeout ] || { cat "$work/err" >&2; fail "SIGTERM did not end the hack within 30 s"; }
[ "$code" -eq 0 ] || { cat "$work/err" >&2; fail "exit code $code after SIGTERM, expected 0"; }
echo "the hack ended ${ms} ms after SIGTERM"
[ "$ms" -le "$limit_ms" ] || { cat "$work/err" >&2; fail "the hack ended ${ms} ms after SIGTERM, more than $limit_ms"; }
echo "ok: hostile meshes"
