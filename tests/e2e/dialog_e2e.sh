#!/usr/bin/env bash
# End to end: `veltrane /c` under X, driven with xdotool like a person would.
#   dialog_e2e.sh <veltrane> <closer> [artifact folder]
# Run 1: drag the delay slider to Long, choose "800 x 600" in the combo box
# with the mouse, move the frequency slider to Low with the keyboard, take a
# screenshot (dialog.png), press Enter: exit code 1 and the registry file
# holds the new values.
# Run 2: Escape and a window manager's close request leave the dialog open;
# Cancel ends it with exit code 1 and leaves the registry file as it was.
# Run 3: /c:1234, Defaults then OK stores the defaults.
# Run 4: every value set from the keyboard alone, OK by Enter.
# Exit code 77 means skipped.
set -u
veltrane="$1"
closer="$2"
artifacts="${VELTRANE_TEST_ARTIFACTS:-${3:-$(pwd)}}"
caption='Configuration - Veltrane 1.0'

fail() { echo "FAIL: $*" >&2; [ -f "$work/err" ] && cat "$work/err" >&2; exit 1; }

[ -n "${DISPLAY:-}" ] || { echo "no DISPLAY: skipped"; exit 77; }
command -v xdotool >/dev/null || { echo "no xdotool: skipped"; exit 77; }
command -v xwininfo >/dev/null || { echo "no xwininfo: skipped"; exit 77; }

export LSAN_OPTIONS="suppressions=$(cd "$(dirname "$0")" && pwd)/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
work="$(mktemp -d)"
pid=
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
export XDG_CONFIG_HOME="$work/config"
mkdir -p "$XDG_CONFIG_HOME" "$artifacts"
reg="$XDG_CONFIG_HOME/veltrane/registry.reg"

window=
width=0
height=0
start_dialog() {
  "$veltrane" "$1" 2>"$work/err" &
  pid=$!
  window=
  for _ in $(seq 1 300); do
    window="$(xdotool search --onlyvisible --name "^${caption}\$" 2>/dev/null | head -n 1)"
    [ -n "$window" ] && break
    kill -0 "$pid" 2>/dev/null || fail "veltrane $1 ended before its dialog appeared"
    sleep 0.1
  done
  [ -n "$window" ] || fail "no visible window captioned \"$caption\""
  [ "$(xdotool getwindowname "$window")" = "$caption" ] || fail "caption is \"$(xdotool getwindowname "$window")\""
  width="$(xwininfo -id "$window" | awk '/Width:/ {print $2}')"
  height="$(xwininfo -id "$window" | awk '/Height:/ {print $2}')"
  [ "$width" -gt 400 ] && [ "$height" -gt 100 ] || fail "dialog is ${width}x${height}"
  sleep 0.3
  xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window" 2>/dev/null
}

# Dialog units to window pixels, from the window's size in pixels and the
# template's 419 x 105 units.
px() { awk -v u="$1" -v w="$width" 'BEGIN { printf "%d", u * w / 419 + 0.5 }'; }
py() { awk -v u="$1" -v h="$height" 'BEGIN { printf "%d", u * h / 105 + 0.5 }'; }

wait_exit() {
  code=
  for _ in $(seq 1 100); do
    if ! kill -0 "$pid" 2>/dev/null; then
      wait "$pid"
      code=$?
      pid=
      return
    fi
    sleep 0.1
  done
  fail "$1"
}

value() { sed -n "s/^\"$1\"=dword:\([0-9a-f]*\).*/\1/p" "$reg"; }

# ---- Run 1: set values with the mouse and the keyboard, OK by Enter.
start_dialog /c
[ -f "$reg" ] || fail "opening the dialog on a first run did not store the defaults"

# Delay slider (40,31 127x15): its thumb sits in the middle at position 5.
y="$(py 38)"
xdotool mousemove --window "$window" "$(px 103)" "$y" mousedown 1
xdotool mousemove --window "$window" "$(px 130)" "$y"
xdotool mousemove --window "$window" "$(px 175)" "$y" mouseup 1

# Combo box (67,52 65 wide): the arrow at its right end, then the second row
# of the list that opens below the field.
base_y=$((height * 8 / 105))
xdotool mousemove --window "$window" "$(( $(px 132) - 8 ))" "$(( $(py 52) + base_y / 2 + 4 ))" click 1
sleep 0.3
xdotool mousemove --window "$window" "$(px 90)" "$(( $(py 52) + base_y + 8 + (base_y + 1) * 3 / 2 + 1 ))" click 1
sleep 0.3

# Frequency slider (294,37 75x17): click its thumb for the focus, then Home.
xdotool mousemove --window "$window" "$(px 331)" "$(py 45)" click 1
xdotool key Home
sleep 0.5
if command -v import >/dev/null; then
  import -window "$window" "$artifacts/dialog.png" || fail "screenshot failed"
  echo "screenshot: $artifacts/dialog.png"
fi
kill -0 "$pid" 2>/dev/null || fail "the dialog closed before Enter"
xdotool key Return
wait_exit "Enter did not close the dialog"
[ "$code" -eq 1 ] || fail "exit code $code after OK, expected 1"
[ "$(value Delay)" = 0000000a ] || fail "Delay is $(value Delay), expected 0000000a (10)"
[ "$(value VideoMode)" = 00000001 ] || fail "VideoMode is $(value VideoMode), expected 1"
[ "$(value WaveFrequency)" = 00000000 ] || fail "WaveFrequency is $(value WaveFrequency), expected 0"
[ "$(value WaveLength)" = 00000005 ] || fail "WaveLength is $(value WaveLength), expected 5"
[ "$(value PoolSize)" = 00000005 ] || fail "PoolSize is $(value PoolSize), expected 5"

# ---- Run 2: Escape and a close request leave it open; Cancel stores nothing.
cp "$reg" "$work/before.reg"
start_dialog /C
xdotool key Escape
sleep 0.5
kill -0 "$pid" 2>/dev/null || fail "Escape ended the dialog"
"$closer" "$window" || fail "could not send the close request"
sleep 0.5
kill -0 "$pid" 2>/dev/null || fail "a close request ended the dialog"
xdotool search --onlyvisible --name "^${caption}\$" >/dev/null 2>&1 || fail "the dialog went away"
# Defaults moves the controls, Cancel throws that away.
xdotool mousemove --window "$window" "$(px 32)" "$(py 91)" click 1
xdotool mousemove --window "$window" "$(px 387)" "$(py 91)" click 1
wait_exit "Cancel did not close the dialog"
[ "$code" -eq 1 ] || fail "exit code $code after Cancel, expected 1"
cmp -s "$reg" "$work/before.reg" || fail "Cancel changed the registry file"

# ---- Run 3: /c:1234 opens it too; Defaults then OK stores the defaults.
start_dialog /c:1234
xdotool mousemove --window "$window" "$(px 32)" "$(py 91)" click 1
xdotool mousemove --window "$window" "$(px 331)" "$(py 91)" click 1
wait_exit "OK did not close the dialog"
[ "$code" -eq 1 ] || fail "exit code $code after OK, expected 1"
for name in WaveLength WaveFrequency PoolSize Delay; do
  [ "$(value $name)" = 00000005 ] || fail "$name is $(value $name) after Defaults and OK, expected 5"
done
[ "$(value VideoMode)" = 00000000 ] || fail "VideoMode is $(value VideoMode) after Defaults and OK, expected 0"
# ---- Run 4: every value from the keyboard alone, in tab order.
start_dialog /c
xdotool key Tab Tab Tab Home          # Delay: Short
xdotool key Tab alt+Down Down Return  # Video Mode: open, next item, choose
xdotool key Tab End                   # Wavelength: Long
xdotool key Tab Prior                 # Frequency: a page lower
xdotool key Tab Right                 # Pool Size: one step larger
sleep 0.3
kill -0 "$pid" 2>/dev/null || fail "the dialog closed before the final Enter"
xdotool key Return
wait_exit "Enter did not close the dialog"
[ "$code" -eq 1 ] || fail "exit code $code after OK, expected 1"
[ "$(value Delay)" = 00000000 ] || fail "Delay is $(value Delay), expected 0"
[ "$(value VideoMode)" = 00000001 ] || fail "VideoMode is $(value VideoMode), expected 1"
[ "$(value WaveLength)" = 0000000a ] || fail "WaveLength is $(value WaveLength), expected 0000000a (10)"
[ "$(value WaveFrequency)" = 00000003 ] || fail "WaveFrequency is $(value WaveFrequency), expected 3"
[ "$(value PoolSize)" = 00000006 ] || fail "PoolSize is $(value PoolSize), expected 6"
echo "dialog end to end: passed"
