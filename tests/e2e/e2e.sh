#!/usr/bin/env bash
# End-to-end checks of the veltrane program.
#   e2e.sh fatal   <veltrane>            no argument, no display: fatal box text, exit 1
#   e2e.sh preview <veltrane>            /p 1234: exit 1 at once, no window
#   e2e.sh saver   <veltrane> <closer>   /s under X: survives a close request, Escape ends it
#                                        with 0, the settings key holds the defaults
#   e2e.sh nodisplay <veltrane>          /s with an unreachable or no display: exit 1 at once,
#                                        one line that names the display
#   e2e.sh refused <veltrane>            /s and --root on an X server that refuses their
#                                        cookie: exit 1, a line that says the display refused it
# Exit code 77 means skipped.
set -u
mode="$1"
veltrane="$2"
closer="${3:-}"

fail() { echo "FAIL: $*" >&2; exit 1; }

# In sanitized builds, leave out what the system libraries keep until exit.
export LSAN_OPTIONS="suppressions=$(cd "$(dirname "$0")" && pwd)/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"

work="$(mktemp -d)"
pid=
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
export XDG_CONFIG_HOME="$work/config"
mkdir -p "$XDG_CONFIG_HOME"

case "$mode" in
fatal)
  code=0
  env -u DISPLAY -u WAYLAND_DISPLAY timeout 30 "$veltrane" >"$work/out" 2>"$work/err" || code=$?
  cat "$work/err" >&2
  [ "$code" -eq 1 ] || fail "exit code $code, expected 1"
  grep -q "Fatal Error" "$work/err" || fail "no \"Fatal Error\" on standard error"
  grep -q "Invalid index 1, maximum is 0" "$work/err" || fail "no \"Invalid index 1, maximum is 0\" on standard error"
  ;;
nodisplay)
  for display in :9876 ""; do
    code=0
    # A sanitized build's leak checker would add its list of suppressions.
    DISPLAY="$display" LSAN_OPTIONS="$LSAN_OPTIONS:print_suppressions=0" timeout 30 "$veltrane" /s 2>"$work/err" ||
      code=$?
    cat "$work/err" >&2
    [ "$code" -eq 1 ] || fail "DISPLAY='$display': exit code $code, expected 1"
    [ "$(wc -l <"$work/err")" -eq 1 ] || fail "DISPLAY='$display': not one line on standard error"
    if [ -n "$display" ]; then
      grep -qF "\"$display\"" "$work/err" || fail "the line does not name the display $display"
    else
      grep -q "WAYLAND_DISPLAY and DISPLAY are not set" "$work/err" ||
        fail "the line does not say that WAYLAND_DISPLAY and DISPLAY are not set"
    fi
  done
  ;;
refused)
  # An X server of our own that wants a cookie; the saver is given a wrong
  # one, then none: it says the display refused it, not that it is silent.
  command -v Xvfb >/dev/null && command -v xauth >/dev/null || { echo "no Xvfb or xauth: skipped"; exit 77; }
  n=$((200 + $$ % 500))
  while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
  xauth -q -f "$work/good" add ":$n" . "$(mcookie)"
  xauth -q -f "$work/wrong" add ":$n" . "$(mcookie)"
  Xvfb ":$n" -auth "$work/good" -nolisten tcp -screen 0 640x480x24 >/dev/null 2>&1 &
  pid=$!
  for _ in $(seq 1 100); do [ -S "/tmp/.X11-unix/X$n" ] && break; sleep 0.05; done
  [ -S "/tmp/.X11-unix/X$n" ] || fail "the test's X server did not start"
  for cookies in "$work/wrong" "$work/none"; do
    code=0
    DISPLAY=":$n" XAUTHORITY="$cookies" LSAN_OPTIONS="$LSAN_OPTIONS:print_suppressions=0" timeout 30 \
      "$veltrane" /s 2>"$work/err" || code=$?
    cat "$work/err" >&2
    [ "$code" -eq 1 ] || fail "XAUTHORITY=$cookies: exit code $code, expected 1"
    grep -qF "the X display \":$n\" refused the connection: authorization failed" "$work/err" ||
      fail "XAUTHORITY=$cookies: the line does not say that the display refused the connection"
    # The hack likewise.
    code=0
    DISPLAY=":$n" XAUTHORITY="$cookies" LSAN_OPTIONS="$LSAN_OPTIONS:print_suppressions=0" timeout 30 \
      "$veltrane" --root 2>"$work/err" || code=$?
    cat "$work/err" >&2
    [ "$code" -eq 1 ] || fail "--root, XAUTHORITY=$cookies: exit code $code, expected 1"
    grep -qF "veltrane: cannot draw into the root window: the X display \":$n\" refused the connection" \
      "$work/err" || fail "--root, XAUTHORITY=$cookies: the line does not say that the display refused it"
  done
  ;;
preview)
  code=0
  # An unreachable display: a program that tried to open a window would not
  # get the preview switch's exit code 1 from it.
  DISPLAY=:9876 timeout 30 "$veltrane" /p 1234 2>"$work/err" || code=$?
  cat "$work/err" >&2
  [ "$code" -eq 1 ] || fail "exit code $code, expected 1"
  [ ! -e "$XDG_CONFIG_HOME/veltrane/registry.reg" ] || fail "the preview switch wrote settings"
  ;;
saver)
  [ -n "${DISPLAY:-}" ] || { echo "no DISPLAY: skipped"; exit 77; }
  command -v xdotool >/dev/null || { echo "no xdotool: skipped"; exit 77; }
  "$veltrane" /s 2>"$work/err" &
  pid=$!
  window=
  for _ in $(seq 1 300); do
    window="$(xdotool search --name '^Veltrane$' 2>/dev/null | head -n 1)"
    [ -n "$window" ] && break
    kill -0 "$pid" 2>/dev/null || { cat "$work/err" >&2; fail "veltrane ended before its window appeared"; }
    sleep 0.1
  done
  [ -n "$window" ] || fail "no window named Veltrane"

  # Full screen also without a window manager to carry the request out.
  # (SDL may replace its first X window when the renderer starts.)
  sleep 1
  window="$(xdotool search --onlyvisible --name '^Veltrane$' 2>/dev/null | head -n 1)"
  [ -n "$window" ] || fail "no visible window named Veltrane"
  screen="$(xdotool getdisplaygeometry)"
  eval "$(xdotool getwindowgeometry --shell "$window")"
  [ "$WIDTH $HEIGHT" = "$screen" ] || fail "the window is ${WIDTH}x${HEIGHT}, the screen $screen"
  [ "$X" = 0 ] && [ "$Y" = 0 ] || fail "the window is at $X,$Y, not at the screen's corner"

  "$closer" "$window" || fail "could not send the close request"
  sleep 2
  kill -0 "$pid" 2>/dev/null || { cat "$work/err" >&2; fail "a close request ended the saver"; }
  xdotool search --name '^Veltrane$' >/dev/null 2>&1 || fail "the window went away on a close request"

  xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window" 2>/dev/null
  xdotool key Escape
  code=
  for _ in $(seq 1 300); do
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

  reg="$XDG_CONFIG_HOME/veltrane/registry.reg"
  [ -f "$reg" ] || fail "no registry file at $reg"
  # The five defaults, all DWORDs, in the saver's key.
  section="$(awk '/^\[/{inside = ($0 == "[HKEY_CURRENT_USER\\Software\\Kessorin\\Veltrane]")} inside' "$reg")"
  for expected in '"WaveLength"=dword:00000005' '"WaveFrequency"=dword:00000005' '"PoolSize"=dword:00000005' \
                  '"Delay"=dword:00000005' '"VideoMode"=dword:00000000'; do
    grep -qxF "$expected" <<<"$section" || { cat "$reg" >&2; fail "missing $expected in the saver's key"; }
  done

  # Idle daemons end a saver with a signal: it stops in order, with 0.
  for signal in TERM INT; do
    "$veltrane" /s 2>"$work/err" &
    pid=$!
    for _ in $(seq 1 300); do
      xdotool search --onlyvisible --name '^Veltrane$' >/dev/null 2>&1 && break
      kill -0 "$pid" 2>/dev/null || { cat "$work/err" >&2; fail "veltrane ended before its window appeared"; }
      sleep 0.1
    done
    sleep 0.5
    kill -s "$signal" "$pid"
    code=
    for _ in $(seq 1 50); do
      if ! kill -0 "$pid" 2>/dev/null; then
        wait "$pid"
        code=$?
        pid=
        break
      fi
      sleep 0.1
    done
    [ -n "$code" ] || fail "SIG$signal did not end the saver within 5 seconds"
    [ "$code" -eq 0 ] || { cat "$work/err" >&2; fail "exit code $code after SIG$signal, expected 0"; }
  done
  ;;
*)
  fail "unknown mode $mode"
  ;;
esac
echo "ok: $mode"
