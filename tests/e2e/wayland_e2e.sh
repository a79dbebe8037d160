#!/usr/bin/env bash
# veltrane /s under Wayland compositors, run by an unprivileged user (nobody
# when this runs as root; sway refuses root):
#   sway headless: the saver shows (a screenshot with hundreds of colours),
#   another key leaves it running and Escape ends it with 0; SIGTERM and
#   SIGINT end it with 0 and no word; the README's swayidle recipe, as
#   written, starts it after the timeout and ends it on the next key.
#   weston headless, which offers no input seat: one line and exit code 1;
#   with an X display as well, the saver runs on X.
# wayland_e2e.sh <veltrane> <data folder>
set -u
veltrane="$(realpath "$1")"
data="$(realpath "$2")"

fail() { echo "FAIL: $*" >&2; exit 1; }
for tool in sway weston grim swayidle wtype pgrep identify Xvfb xdotool; do
  command -v "$tool" >/dev/null || fail "$tool is not installed"
done

work="$(mktemp -d)"
chmod 755 "$work"
user="$(id -un)"
as_user=()
if [ "$(id -u)" -eq 0 ]; then
  user=nobody
  as_user=(runuser -u nobody --)
fi
runtime="$work/runtime"
mkdir -p "$runtime" "$work/config" "$work/bin" "$work/log"
chown "$user" "$runtime" "$work/config" "$work/log"
chmod 700 "$runtime"
# The recipe names the program as a user's PATH finds it.
ln -s "$veltrane" "$work/bin/veltrane"
# A clean environment, as a session gives its programs.
session=(env -i "PATH=$work/bin:/usr/bin:/bin" "HOME=$work/config" "XDG_RUNTIME_DIR=$runtime"
  "XDG_CONFIG_HOME=$work/config" "VELTRANE_DATA_DIR=$data")
run() { "${as_user[@]}" "${session[@]}" "$@"; }

# The programs started, and the runuser processes around them: runuser
# passes a signal on but leaves a program that ignores it running.
pids=()
runners=()
idle_saver=
cleanup() {
  local p
  [ -n "$idle_saver" ] && kill -KILL "$idle_saver" 2>/dev/null
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  sleep 0.2
  for p in "${pids[@]}"; do kill -KILL "$p" 2>/dev/null; done
  for p in "${runners[@]}"; do wait "$p" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT

# wait_socket <name>: the compositor's socket in the runtime folder.
wait_socket() {
  local i
  for i in $(seq 1 100); do
    [ -S "$runtime/$1" ] && return 0
    sleep 0.1
  done
  return 1
}

# spawn <log> <command...>: runs it as the user in the background; sets
# spawned to the program's own process (runuser's child).
spawn() {
  local log="$1" runner child= i
  shift
  "${as_user[@]}" "${session[@]}" "$@" >/dev/null 2>"$log" </dev/null &
  runner=$!
  runners+=("$runner")
  if [ ${#as_user[@]} -eq 0 ]; then
    child=$runner
  else
    for i in $(seq 1 50); do
      child="$(pgrep -P "$runner" | head -n 1)"
      [ -n "$child" ] && break
      sleep 0.02
    done
  fi
  [ -n "$child" ] || fail "could not start $*"
  pids+=("$child")
  spawned=$child
  spawned_runner=$runner
}

# shown <shot>: the compositor's output holds the picture, not a few flat
# colours (the logo on rippling water has thousands).
shown() {
  run WAYLAND_DISPLAY="$socket" grim "$1" 2>/dev/null || return 1
  local colours
  colours="$(identify -format '%k' "$1" 2>/dev/null)" || return 1
  [ "${colours:-0}" -gt 300 ]
}

# start_saver <name>: veltrane /s in the background; sets saver, saver_runner.
start_saver() {
  spawn "$work/log/$1.err" WAYLAND_DISPLAY="$socket" veltrane /s
  saver=$spawned
  saver_runner=$spawned_runner
  local i
  for i in $(seq 1 150); do
    kill -0 "$saver_runner" 2>/dev/null || { cat "$work/log/$1.err" >&2; fail "$1: veltrane ended before it showed"; }
    shown "$work/log/$1.png" && break
    sleep 0.1
  done
  shown "$work/log/$1.png" || fail "$1: the saver does not show on sway's output"
}

# ends <name> <seconds>: the saver ends within that time, with 0 and nothing
# on standard error.
ends() {
  local i code=0
  for i in $(seq 1 $(($2 * 10))); do
    kill -0 "$saver" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$saver" 2>/dev/null && fail "$1: veltrane still runs after $2 seconds"
  wait "$saver_runner" || code=$?
  [ "$code" -eq 0 ] || { cat "$work/log/$1.err" >&2; fail "$1: exit code $code, expected 0"; }
  [ ! -s "$work/log/$1.err" ] || { cat "$work/log/$1.err" >&2; fail "$1: veltrane wrote to standard error"; }
}

# A key through a virtual keyboard. Made after the window is up: SDL takes
# the keyboard the seat gains, and wtype waits a second before the key.
key() { run WAYLAND_DISPLAY="$socket" wtype -s 1000 -k "$1" || fail "wtype could not type $1"; }

# sway, headless, drawn by pixman; the one output at 800x600.
printf 'output HEADLESS-1 mode 800x600\n' >"$work/sway.conf"
chmod 644 "$work/sway.conf"
spawn "$work/log/sway.log" WLR_BACKENDS=headless WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 sway -c "$work/sway.conf"
for _ in $(seq 1 100); do
  socket="$(cd "$runtime" && ls wayland-[0-9]* 2>/dev/null | grep -v '\.lock$' | head -n 1)"
  [ -n "$socket" ] && break
  sleep 0.1
done
[ -n "$socket" ] && wait_socket "$socket" || { cat "$work/log/sway.log" >&2; fail "sway did not start"; }

start_saver escape
cp "$work/log/escape.png" "${VELTRANE_TEST_ARTIFACTS:-$work}/wayland-sway.png" 2>/dev/null
key a
sleep 0.5
kill -0 "$saver" 2>/dev/null || fail "another key than Escape ended the saver"
key Escape
ends escape 5
echo "ok: sway: shown, Escape ends it"

for signal in TERM INT; do
  start_saver "sig$signal"
  kill -s "$signal" "$saver"
  ends "sig$signal" 2
  echo "ok: sway: SIG$signal ends it with 0"
done

# The README's recipe, word for word but for the timeout.
spawn "$work/log/swayidle.log" WAYLAND_DISPLAY="$socket" swayidle timeout 1 'veltrane /s' resume 'pkill -xf "veltrane /s"'
started=
for _ in $(seq 1 100); do
  idle_saver="$(pgrep -u "$user" -xf "veltrane /s" | head -n 1)"
  if [ -n "$idle_saver" ] && shown "$work/log/idle.png"; then started=1; break; fi
  sleep 0.1
done
[ -n "$started" ] || { cat "$work/log/swayidle.log" >&2; fail "swayidle did not start the saver after its timeout"; }
key a
gone=
for _ in $(seq 1 50); do
  # Not ours to reap: a process that is gone or a zombie has ended.
  ps -o stat= -p "$idle_saver" | grep -qv Z || { gone=1; idle_saver=; break; }
  sleep 0.1
done
[ -n "$gone" ] || fail "a key did not end the saver that swayidle started"
echo "ok: swayidle starts the saver when idle and ends it on a key"

# weston's headless backend has no input seat at all.
spawn "$work/log/weston.log" weston --backend=headless-backend.so --use-pixman --socket=veltrane-weston
wait_socket veltrane-weston || { cat "$work/log/weston.log" >&2; fail "weston did not start"; }
for driver in "" wayland; do
  code=0
  run WAYLAND_DISPLAY=veltrane-weston ${driver:+SDL_VIDEODRIVER=$driver} timeout 30 veltrane /s \
    >"$work/out" 2>"$work/err" || code=$?
  [ "$code" -eq 1 ] || { cat "$work/err" >&2; fail "weston, SDL_VIDEODRIVER='$driver': exit code $code, expected 1"; }
  [ "$(wc -l <"$work/err")" -eq 1 ] || { cat "$work/err" >&2; fail "weston: not one line on standard error"; }
  grep -q 'the Wayland display "veltrane-weston" offers no input seat' "$work/err" ||
    { cat "$work/err" >&2; fail "weston: the line does not say that the display has no seat"; }
done
echo "ok: weston without a seat: one line and exit code 1"

# With an X display as well, the saver runs there instead.
spawn "$work/log/xvfb.log" Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp -noreset -fp built-ins 3>"$work/display"
for _ in $(seq 1 100); do
  [ -s "$work/display" ] && break
  sleep 0.05
done
[ -s "$work/display" ] || fail "Xvfb gave no display number"
x11=":$(head -n 1 "$work/display")"
spawn "$work/log/fallback.err" WAYLAND_DISPLAY=veltrane-weston DISPLAY="$x11" veltrane /s
saver=$spawned
saver_runner=$spawned_runner
window=
for _ in $(seq 1 150); do
  kill -0 "$saver" 2>/dev/null || { cat "$work/log/fallback.err" >&2; fail "weston and X: veltrane ended"; }
  window="$(DISPLAY="$x11" xdotool search --onlyvisible --name '^Veltrane$' 2>/dev/null | head -n 1)"
  [ -n "$window" ] && break
  sleep 0.1
done
[ -n "$window" ] || fail "weston and X: no saver window on the X display"
kill -s TERM "$saver"
ends fallback 2
echo "ok: weston without a seat and an X display: the saver runs on X"
