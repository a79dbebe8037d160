#!/usr/bin/env bash
# The settings dialog at the desktop's scale, on X servers of its own.
#   dialog_scale_e2e.sh <veltrane>
# At 96 dpi the dialog has its base size; GDK_SCALE=2 or QT_SCALE_FACTOR=2
# double it, unless Xft.dpi is set, which wins. On a 192-dpi server with
# Xft.dpi 192 it is twice as large, its text drawn at that size: not the
# 96-dpi picture stretched.
# Exit code 77 means skipped.
set -u
veltrane="$1"
caption='Configuration - Veltrane 1.0'

for tool in Xvfb xdotool xwininfo xrdb convert compare import; do
  command -v "$tool" >/dev/null || { echo "no $tool: skipped"; exit 77; }
done
export LSAN_OPTIONS="suppressions=$(cd "$(dirname "$0")" && pwd)/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"

work="$(mktemp -d)"
xvfb=
pid=
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; [ -s "$work/err" ] && cat "$work/err" >&2; exit 1; }
export XDG_CONFIG_HOME="$work/config"

# server <WxH> <dpi>: a fresh X server (no resources) as DISPLAY.
server() {
  if [ -n "$xvfb" ]; then kill "$xvfb"; wait "$xvfb" 2>/dev/null; fi
  rm -f "$work/display"
  exec 3<> <(:)
  Xvfb -displayfd 3 -screen 0 "${1}x24" -dpi "$2" -nolisten tcp -noreset -fp built-ins >/dev/null 2>&1 \
    3>"$work/display" &
  xvfb=$!
  for _ in $(seq 1 100); do
    [ -s "$work/display" ] && break
    kill -0 "$xvfb" 2>/dev/null || fail "Xvfb did not start"
    sleep 0.05
  done
  [ -s "$work/display" ] || fail "Xvfb gave no display number"
  export DISPLAY=":$(head -n 1 "$work/display")"
}

# dialog <shot> [env...]: shows veltrane /c, sets width and height, takes a
# picture of it and ends it.
width=0
height=0
dialog() {
  local shot="$1" window=
  shift
  env "$@" "$veltrane" /c 2>"$work/err" &
  pid=$!
  for _ in $(seq 1 300); do
    window="$(xdotool search --onlyvisible --name "^${caption}\$" 2>/dev/null | head -n 1)"
    [ -n "$window" ] && break
    kill -0 "$pid" 2>/dev/null || fail "veltrane /c ($*) ended before its dialog appeared"
    sleep 0.1
  done
  [ -n "$window" ] || fail "no dialog ($*)"
  width="$(xwininfo -id "$window" | awk '/Width:/ {print $2}')"
  height="$(xwininfo -id "$window" | awk '/Height:/ {print $2}')"
  sleep 0.5
  import -window "$window" "$shot" 2>/dev/null || fail "no picture of the dialog"
  kill "$pid"
  wait "$pid" 2>/dev/null
  pid=
}
# twice <w> <h>: the dialog is 1.8 to 2.2 times that size each way: dialog
# units follow the font's mean letter width rounded to whole pixels, as on
# Windows (7 at 96 dpi, 13 at 192 for the 8-point font).
twice() {
  awk -v w="$width" -v h="$height" -v bw="$1" -v bh="$2" \
    'BEGIN { exit !(w >= 1.8 * bw && w <= 2.2 * bw && h >= 1.8 * bh && h <= 2.2 * bh) }'
}

server 1280x1024 96
dialog "$work/base.png"
base_w="$width"
base_h="$height"
[ "$base_w" -gt 400 ] && [ "$base_w" -lt 1000 ] || fail "the 96-dpi dialog is ${base_w}x${base_h}"
echo "96 dpi: ${base_w}x${base_h}"
for setting in GDK_SCALE=2 QT_SCALE_FACTOR=2; do
  dialog "$work/env.png" "$setting"
  twice "$base_w" "$base_h" || fail "with $setting the dialog is ${width}x${height}, not twice ${base_w}x${base_h}"
done
printf 'Xft.dpi:\t96\n' | xrdb -load -
dialog "$work/xft96.png" GDK_SCALE=2
[ "$width" -eq "$base_w" ] && [ "$height" -eq "$base_h" ] ||
  fail "Xft.dpi 96 with GDK_SCALE=2 gives ${width}x${height}, not ${base_w}x${base_h}"

server 3840x2160 192
printf 'Xft.dpi:\t192\n' | xrdb -load -
dialog "$work/192.png"
twice "$base_w" "$base_h" || fail "at 192 dpi the dialog is ${width}x${height}, not twice ${base_w}x${base_h}"
echo "192 dpi: ${width}x${height}"
cp "$work/192.png" "${VELTRANE_TEST_ARTIFACTS:-$work}/dialog-192dpi.png" 2>/dev/null
# A picture stretched from half its size is the same after halving and
# doubling it again; text drawn at 192 dpi has detail within each 2x2 block.
convert "$work/192.png" -sample 50% -sample 200% "$work/halved.png"
changed="$(compare -metric AE "$work/192.png" "$work/halved.png" null: 2>&1)"
[ "${changed%% *}" -gt 1000 ] 2>/dev/null ||
  fail "the 192-dpi dialog looks stretched: $changed pixels differ from its halved copy"
echo "ok: the dialog at 96 and 192 dpi"
