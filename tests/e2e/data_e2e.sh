#!/usr/bin/env bash
# The saver with a pipe in place of the logo image in its data folder:
#   data_e2e.sh <veltrane> <data folder>
# /s under X opens its window at once, says once that the file cannot be
# read and why, and Escape still ends it with 0. Exit code 77 means skipped.
set -u
veltrane="$1"
data="$2"

fail() { echo "FAIL: $*" >&2; exit 1; }
[ -n "${DISPLAY:-}" ] || { echo "no DISPLAY: skipped"; exit 77; }
command -v xdotool >/dev/null || { echo "no xdotool: skipped"; exit 77; }

export LSAN_OPTIONS="suppressions=$(cd "$(dirname "$0")" && pwd)/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
work="$(mktemp -d)"
pid=
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
export XDG_CONFIG_HOME="$work/config"
mkdir -p "$XDG_CONFIG_HOME" "$work/data"
for name in veltrane.tga clock.pcx hand.pcx flare.tga clockf.msh hand.msh clk.msh geo.msh; do
  ln -s "$data/$name" "$work/data/$name"
done
mkfifo "$work/data/kessorin.pcx"

VELTRANE_DATA_DIR="$work/data" "$veltrane" /s 2>"$work/err" &
pid=$!
window=
for _ in $(seq 1 100); do
  window="$(xdotool search --onlyvisible --name '^Veltrane$' 2>/dev/null | head -n 1)"
  [ -n "$window" ] && break
  kill -0 "$pid" 2>/dev/null || { cat "$work/err" >&2; fail "veltrane ended before its window appeared"; }
  sleep 0.1
done
[ -n "$window" ] || { cat "$work/err" >&2; fail "no window within 10 s: the pipe was waited on"; }
sleep 1
kill -0 "$pid" 2>/dev/null || { cat "$work/err" >&2; fail "veltrane ended by itself"; }

xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window" 2>/dev/null
xdotool key Escape
code=
for _ in $(seq 1 100); do
  if ! kill -0 "$pid" 2>/dev/null; then
    wait "$pid"
    code=$?
    pid=
    break
  fi
  sleep 0.1
done
[ -n "$code" ] || fail "Escape did not end the saver"
[ "$code" -eq 0 ] || { cat "$work/err" >&2; fail "exit code $code after Escape, expected 0"; }

expected="Couldn't read image file: $work/data/kessorin.pcx
  It is not a regular file (a pipe, a socket or a device)."
[ "$(grep -c "Couldn't read" "$work/err")" = 1 ] || { cat "$work/err" >&2; fail "not exactly one report"; }
[ "$(grep -A1 "Couldn't read" "$work/err")" = "$expected" ] || { cat "$work/err" >&2; fail "not the report expected"; }
echo "ok: a pipe in the data folder"
