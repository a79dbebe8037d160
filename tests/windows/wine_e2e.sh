#!/usr/bin/env bash
# Veltrane.scr under Wine, in a fresh prefix on the X display in DISPLAY:
# the fatal box, the switches that end at once, the configuration dialog and
# the registry, the saver's window and frames, the preview inside a host
# window and the dialog owned by it, the zip's contents, the version
# information, the icon, the data files built into the programs (and the
# readers' reports with them turned off), per-monitor DPI, and the GDI
# presenter's own checks.
#   wine_e2e.sh <cross build dir> <close_window program> <artifacts dir> [golden comparer]
# With the native golden comparer (tests/golden's veltrane-test-golden), the
# Windows recorder's frames of every golden case are held against the Linux
# references too.
# The cases run in order in one prefix: the first dialog case relies on no
# earlier case having written the settings.
set -u
build="$1"
closer="$2"
artifacts="$3"
comparer="${4:-}"
[ -n "$comparer" ] && comparer="$(realpath "$comparer")"
golden="$(cd "$(dirname "$0")/../golden" && pwd)"
scr="$build/Veltrane.scr"
zip="$build/Veltrane-windows.zip"
key='HKCU\Software\Kessorin\Veltrane'
mkdir -p "$artifacts"

# Debian's wine package gives the wine command; wine64 alone has the loader.
WINE="${WINE:-$(command -v wine || echo /usr/lib/wine/wine64)}"
WINESERVER="${WINESERVER:-$(command -v wineserver || echo /usr/lib/wine/wineserver)}"

failures=0
pass() { echo "PASS $case_name"; }
fail() { echo "FAIL $case_name: $*"; failures=$((failures + 1)); }

work="$(mktemp -d)"
export WINEPREFIX="$work/prefix"
# No Mono or Gecko installers; Wine's own chatter off unless a case asks.
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEDEBUG=-all
pid=
large_pid=
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null
  [ -n "$large_pid" ] && kill "$large_pid" 2>/dev/null
  "$WINESERVER" -k >/dev/null 2>&1
  "$WINESERVER" -w >/dev/null 2>&1
  rm -rf "$work"
}
trap cleanup EXIT

# start <log> <program> [args...]: runs it in the background under Wine.
start() {
  local log="$1"; shift
  "$WINE" "$@" >"$log" 2>&1 &
  pid=$!
}
# finish <seconds>: waits for the started program and sets code to its exit
# code, or to "none" when it is still running after that long (it is then
# ended). Not in a subshell: only this shell can wait for its children.
finish() {
  local i
  code=none
  for i in $(seq 1 $(($1 * 10))); do
    if ! kill -0 "$pid" 2>/dev/null; then
      wait "$pid"
      code=$?
      pid=
      return
    fi
    sleep 0.1
  done
  kill "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  pid=
}
# find_window <exact name> <seconds>: the X window id, or nothing.
find_window() {
  local i w
  for i in $(seq 1 $(($2 * 10))); do
    w="$(xdotool search --name "^$1\$" 2>/dev/null | head -n 1)"
    [ -n "$w" ] && { echo "$w"; return; }
    [ -n "$pid" ] && ! kill -0 "$pid" 2>/dev/null && return
    sleep 0.1
  done
}
focus() { xdotool windowfocus --sync "$1" 2>/dev/null || xdotool windowfocus "$1" 2>/dev/null; sleep 0.3; }
# The stored values as "WaveLength WaveFrequency PoolSize Delay VideoMode",
# each "-" when missing or not a REG_DWORD; nothing when the key is missing.
settings() {
  local out name value result=
  out="$("$WINE" reg query "$key" 2>/dev/null)" || return
  out="$(tr -d '\r' <<<"$out")"
  for name in WaveLength WaveFrequency PoolSize Delay VideoMode; do
    value="$(awk -v n="$name" '$1 == n && $2 == "REG_DWORD" { print $3 }' <<<"$out")"
    [ -n "$value" ] && value=$((value)) || value=-
    result="$result${result:+ }$value"
  done
  echo "$result"
}
seed() {
  local names=(WaveLength WaveFrequency PoolSize Delay VideoMode) values=($1) i
  for i in 0 1 2 3 4; do
    "$WINE" reg add "$key" /v "${names[$i]}" /t REG_DWORD /d "${values[$i]}" /f >/dev/null 2>&1
  done
}
# click_control <window> <x> <y> <width> <height>: the middle of a control of
# the dialog template (dialog units; the template is 419 x 105 units). The X
# window is the dialog's client area.
click_control() {
  local X Y WIDTH HEIGHT SCREEN
  eval "$(xdotool getwindowgeometry --shell "$1")"
  xdotool mousemove $((X + ($2 + $4 / 2) * WIDTH / 419)) $((Y + ($3 + $5 / 2) * HEIGHT / 105)) click 1
  sleep 0.5
}
OK_BUTTON="306 84 50 14"
CANCEL_BUTTON="362 84 50 14"
DEFAULTS_BUTTON="7 84 50 14"
DELAY_SLIDER="40 31 127 15"

echo "wine: $("$WINE" --version 2>/dev/null); prefix $WINEPREFIX"
timeout 600 "$WINE" wineboot -i >/dev/null 2>&1
"$WINESERVER" -w >/dev/null 2>&1
[ -d "$WINEPREFIX/drive_c/windows" ] || { echo "FAIL wineboot: no prefix"; exit 1; }

case_name="zip holds the saver, the nine data files and the install text"
expected="INSTALL.txt Veltrane.scr clk.msh clock.pcx clockf.msh flare.tga geo.msh hand.msh hand.pcx kessorin.pcx veltrane.tga"
listed="$(unzip -Z1 "$zip" 2>/dev/null | LC_ALL=C sort | tr '\n' ' ' | sed 's/ $//')"
mkdir -p "$work/unpacked"
if [ "$listed" != "$expected" ]; then
  fail "lists: $listed"
elif ! unzip -q "$zip" -d "$work/unpacked" || ! cmp -s "$work/unpacked/Veltrane.scr" "$scr"; then
  fail "the archive's Veltrane.scr differs from the build's"
elif ! grep -q "Install" "$work/unpacked/INSTALL.txt"; then
  fail "INSTALL.txt does not say how to install"
elif grep -qv $'\r$' "$work/unpacked/INSTALL.txt"; then
  fail "INSTALL.txt has lines that do not end with CR LF"
else
  pass
fi

case_name="the zip's Veltrane.scr carries no symbols"
NM="${NM:-$(command -v x86_64-w64-mingw32-nm || echo nm)}"
symbols="$("$NM" "$work/unpacked/Veltrane.scr" 2>&1 | grep -cv "no symbols")"
size="$(stat -c %s "$work/unpacked/Veltrane.scr" 2>/dev/null)"
echo "Veltrane.scr: $size bytes"
[ -f "$work/unpacked/Veltrane.scr" ] && [ "$symbols" = 0 ] && pass || fail "$symbols symbols listed by $NM"
# The rest runs the program from the archive, as a user would.
[ -f "$work/unpacked/Veltrane.scr" ] && scr="$work/unpacked/Veltrane.scr"

case_name="the manifest asks for per-monitor DPI (PerMonitorV2, dpiAware kept) and Common Controls 6"
missing=
for text in "<dpiAwareness" "PerMonitorV2" "<dpiAware " "true/pm" "Microsoft.Windows.Common-Controls" 'version="6.0.0.0"'; do
  grep -qaF "$text" "$scr" || missing="$missing [$text]"
done
[ -z "$missing" ] && pass || fail "Veltrane.scr's manifest lacks$missing"

case_name="version information in the file's properties"
info="$("$WINE" "$build/veltrane-version-info.exe" "$("$WINE" winepath -w "$scr" 2>/dev/null)" 2>/dev/null | tr -d '\r')"
missing=
for line in "FileVersion#=1.0.0.0" "CompanyName=Kessorin" "FileDescription=Veltrane screen saver" \
            "ProductName=Veltrane" "ProductVersion=1.0" "FileVersion=1.0"; do
  grep -qxF "$line" <<<"$info" || missing="$missing [$line]"
done
[ -z "$missing" ] && pass || fail "missing$missing in: $info"

case_name="icon for Explorer and for the window class, at 16, 32 and 48 pixels"
icons="$("$WINE" "$build/veltrane-icon-check.exe" "$("$WINE" winepath -w "$scr" 2>/dev/null)" 2>/dev/null | tr -d '\r')"
missing=
for line in "icons=1" "icon16=16x16 middle=opaque corner=clear" "icon32=32x32 middle=opaque corner=clear" \
            "icon48=48x48 middle=opaque corner=clear"; do
  grep -qxF "$line" <<<"$icons" || missing="$missing [$line]"
done
[ -z "$missing" ] && pass || fail "missing$missing in: $icons"

case_name="no argument: Fatal Error box with the index text, exit code 1"
WINEDEBUG=-all,+msgbox start "$work/fatal.log" "$scr"
window="$(find_window "Fatal Error" 120)"
if [ -z "$window" ]; then
  finish 1
  fail "no window named \"Fatal Error\" (exit code $code)"
else
  sleep 1
  import -window root "$artifacts/wine-fatal.png" 2>/dev/null
  focus "$window"
  xdotool key Return
  finish 30
  if ! grep -q 'L"Invalid index 1, maximum is 0"' "$work/fatal.log"; then
    fail "the box does not say \"Invalid index 1, maximum is 0\": $(grep msgbox "$work/fatal.log")"
  elif [ "$code" != 1 ]; then
    fail "exit code '${code}' after dismissing the box, expected 1"
  elif [ -n "$(xdotool search --name '^Veltrane$' 2>/dev/null)" ]; then
    fail "a saver window appeared"
  else
    pass
  fi
fi

for switch in "/p 1234" "/p" "/a"; do
  case_name="$switch ends at once with exit code 1"
  start "$work/switch.log" "$scr" $switch
  finish 60
  [ "$code" = 1 ] && pass || fail "exit code '${code}', expected 1"
done

case_name="the switches that end at once store nothing"
[ -z "$(settings)" ] && pass || fail "the settings key exists: $(settings)"

case_name="/c on a fresh prefix, Cancel: the first load wrote the defaults"
start "$work/dialog.log" "$scr" /c
window="$(find_window "Configuration - Veltrane 1.0" 120)"
if [ -z "$window" ]; then
  finish 1
  fail "no dialog captioned \"Configuration - Veltrane 1.0\" (exit code $code)"
else
  sleep 1
  import -window root "$artifacts/wine-dialog.png" 2>/dev/null
  import -window "$window" "$artifacts/wine-dialog-96dpi.png" 2>/dev/null
  dialog_96="$(xdotool getwindowgeometry --shell "$window" | awk -F= '$1 == "WIDTH" || $1 == "HEIGHT" { printf "%s ", $2 }')"
  click_control "$window" $CANCEL_BUTTON
  finish 30
  [ "$code" = 1 ] || fail "exit code '${code}', expected 1"
  [ "$code" = 1 ] && { [ "$(settings)" = "5 5 5 5 0" ] && pass || fail "stored: '$(settings)'"; }
fi

# dialog_case <name> <seeded values> <expected values> <actions...>
dialog_case() {
  case_name="$1"
  local seeded="$2" want="$3" action
  shift 3
  seed "$seeded"
  start "$work/dialog.log" "$scr" /c
  window="$(find_window "Configuration - Veltrane 1.0" 120)"
  [ -n "$window" ] || { finish 1; fail "no dialog (exit code $code)"; return; }
  for action in "$@"; do
    case "$action" in
    ok) click_control "$window" $OK_BUTTON ;;
    cancel) click_control "$window" $CANCEL_BUTTON ;;
    defaults) click_control "$window" $DEFAULTS_BUTTON ;;
    slider) click_control "$window" $DELAY_SLIDER ;;
    shot) sleep 1; import -window root "$artifacts/wine-dialog-seeded.png" 2>/dev/null ;;
    escape-stays)
      focus "$window"
      xdotool key Escape
      sleep 1
      kill -0 "$pid" 2>/dev/null && [ -n "$(xdotool search --name '^Configuration - Veltrane 1.0$' 2>/dev/null)" ] ||
        { fail "Escape closed the dialog"; finish 1; return; }
      ;;
    *) xdotool key "$action"; sleep 0.3 ;;
    esac
  done
  finish 30
  if [ "$code" != 1 ]; then
    fail "exit code '${code}', expected 1"
  elif [ "$(settings)" != "$want" ]; then
    fail "stored '$(settings)', expected '$want'"
  else
    pass
  fi
}
dialog_case "/c, Defaults then OK stores 5 5 5 5 0" "3 7 2 9 1" "5 5 5 5 0" shot defaults ok
dialog_case "/c, Defaults then Cancel stores nothing" "3 7 2 9 1" "3 7 2 9 1" defaults cancel
# Home moves the focused slider to 0; Enter there acts as OK.
dialog_case "/c, Escape leaves it open; Enter on a slider stores the sliders" "3 7 2 9 1" "3 7 2 0 1" \
  escape-stays slider Home Return

# saver_case <VideoMode> <shot name>: /s with the data files in the Windows
# folder, as the settings from the dialog cases left them but the video mode.
saver_case() {
  case_name="/s, video mode $1: full-screen window Veltrane showing the logo scene; close request ignored; Escape ends with 0"
  local shot="$artifacts/$2.png" after="$artifacts/$2-after-close.png" mean spread changed screen
  local X Y WIDTH HEIGHT SCREEN
  "$WINE" reg add "$key" /v VideoMode /t REG_DWORD /d "$1" /f >/dev/null 2>&1
  WINEDEBUG=-all,+debugstr start "$work/saver.log" "$scr" /s
  window="$(find_window "Veltrane" 120)"
  if [ -z "$window" ]; then
    finish 1
    fail "no window named Veltrane (exit code $code)"
    return
  fi
  sleep 4
  import -window root "$shot" 2>/dev/null
  mean="$(convert "$shot" -format '%[fx:mean]' info: 2>/dev/null)"
  spread="$(convert "$shot" -format '%[fx:standard_deviation]' info: 2>/dev/null)"
  eval "$(xdotool getwindowgeometry --shell "$window")"
  screen="$(xdotool getdisplaygeometry)"
  # Wine hands the window class's icon to the X window.
  icon="$(xprop -id "$window" _NET_WM_ICON 2>/dev/null | head -c 200)"
  echo "saver window ${WIDTH}x${HEIGHT} on a ${screen/ /x} screen; frame mean $mean, spread $spread"
  "$closer" "$window" >/dev/null 2>&1
  sleep 2
  import -window root "$after" 2>/dev/null
  # The animation goes on: the two shots differ.
  changed="$(compare -metric AE "$shot" "$after" null: 2>&1)"
  if ! awk -v m="$mean" -v s="$spread" 'BEGIN { exit !(m > 0.03 && s > 0.03) }'; then
    fail "the frame is black or flat (mean $mean, spread $spread)"
  elif ! grep -q "_NET_WM_ICON(CARDINAL) = " <<<"$icon"; then
    fail "the saver's window has no icon: $icon"
  elif [ "$WIDTH $HEIGHT" != "$screen" ]; then
    fail "the window is ${WIDTH}x${HEIGHT}, not the whole ${screen/ /x} screen"
  elif ! kill -0 "$pid" 2>/dev/null || [ -z "$(xdotool search --name '^Veltrane$' 2>/dev/null)" ]; then
    finish 1
    fail "a close request ended the saver (exit code $code)"
    return
  elif ! awk -v c="${changed%% *}" 'BEGIN { exit !(c + 0 > 1000) }'; then
    fail "the picture stood still after the close request ($changed pixels changed)"
  else
    focus "$window"
    xdotool key Escape
    finish 30
    if [ "$code" != 0 ]; then
      fail "exit code '${code}' after Escape, expected 0"
    elif grep -q "Couldn't read\|failed" "$work/saver.log"; then
      fail "debug output reports a failure: $(grep "Couldn't read\|failed" "$work/saver.log" | head -3)"
    else
      pass
    fi
    return
  fi
  finish 1  # a failed check leaves it running
}
# The dialog at twice the scale: Wine takes the DPI from the registry at a
# program's start. At 192 DPI it is wider than a 1280-pixel screen, so it is
# shown on a screen of its own, as large as a 192-DPI monitor's; the prefix's
# desktop takes the screen's size when its server starts.
case_name="/c at 192 DPI: the template at twice the size"
"$WINE" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 192 /f >/dev/null 2>&1
timeout 60 "$WINESERVER" -w >/dev/null 2>&1
normal_display="$DISPLAY"
for n in $(seq 150 199); do [ -e "/tmp/.X$n-lock" ] || { large_display=":$n"; break; }; done
Xvfb "$large_display" -screen 0 2560x1440x24 -nolisten tcp -noreset -fp built-ins >/dev/null 2>&1 &
large_pid=$!
export DISPLAY="$large_display"
for i in $(seq 1 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
start "$work/dialog.log" "$scr" /c
window="$(find_window "Configuration - Veltrane 1.0" 120)"
if [ -z "$window" ]; then
  finish 1
  fail "no dialog (exit code $code)"
else
  sleep 1
  import -window "$window" "$artifacts/wine-dialog-192dpi.png" 2>/dev/null
  dialog_192="$(xdotool getwindowgeometry --shell "$window" | awk -F= '$1 == "WIDTH" || $1 == "HEIGHT" { printf "%s ", $2 }')"
  echo "dialog client area at 96 DPI: ${dialog_96:-?}; at 192 DPI: $dialog_192"
  click_control "$window" $CANCEL_BUTTON
  finish 30
  if [ "$code" != 1 ]; then
    fail "exit code '${code}' after Cancel, expected 1"
  elif ! awk -v a="${dialog_96:-0 0}" -v b="$dialog_192" 'BEGIN { split(a, x, " "); split(b, y, " ");
         exit !(x[1] > 0 && x[2] > 0 && y[1] / x[1] > 1.8 && y[1] / x[1] < 2.2 && y[2] / x[2] > 1.8 && y[2] / x[2] < 2.2) }'; then
    fail "the dialog is $dialog_192 at 192 DPI and ${dialog_96:-?} at 96 DPI, not twice the size"
  else
    pass
  fi
fi
"$WINE" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 96 /f >/dev/null 2>&1
timeout 60 "$WINESERVER" -w >/dev/null 2>&1
kill "$large_pid" 2>/dev/null
wait "$large_pid" 2>/dev/null
large_pid=
export DISPLAY="$normal_display"

case_name="the dialog follows WM_DPICHANGED: twice the scale and back"
timeout 120 "$WINE" "$build/veltrane-dpi-check.exe" dialog >"$work/dpi.log" 2>/dev/null
code=$?
out="$(tr -d '\r' <"$work/dpi.log")"
echo "$out" | sed 's/^/  /'
[ "$code" = 0 ] && grep -q "^0 failures$" <<<"$out" && pass || fail "exit code $code"

# The debug output says where each data file came from.
sources() { grep -c "$1" "$2"; }
# The .scr alone in a folder, nothing in the Windows folder: every file comes
# from the copy built into the program, and the logo shows.
case_name="/s, the .scr alone and no data in the Windows folder: all nine built-in files used, the logo drawn"
for name in kessorin.pcx veltrane.tga clock.pcx hand.pcx flare.tga clockf.msh hand.msh clk.msh geo.msh; do
  [ -e "$WINEPREFIX/drive_c/windows/$name" ] && fail "the fresh prefix has $name in its Windows folder"
done
mkdir -p "$work/alone"
cp "$scr" "$work/alone/Veltrane.scr"
WINEDEBUG=-all,+debugstr start "$work/alone.log" "$work/alone/Veltrane.scr" /s
window="$(find_window "Veltrane" 120)"
if [ -z "$window" ]; then
  finish 1
  fail "no window named Veltrane (exit code $code)"
else
  sleep 3
  import -window root "$artifacts/wine-alone-logo.png" 2>/dev/null
  mean="$(convert "$artifacts/wine-alone-logo.png" -format '%[fx:mean]' info: 2>/dev/null)"
  spread="$(convert "$artifacts/wine-alone-logo.png" -format '%[fx:standard_deviation]' info: 2>/dev/null)"
  echo "  logo frame from the built-in data: mean $mean, spread $spread"
  saved_case="$case_name"
  case_name="the saver's window covers its monitor again after WM_DPICHANGED"
  timeout 60 "$WINE" "$build/veltrane-dpi-check.exe" saver >"$work/dpi.log" 2>/dev/null
  dpi_code=$?
  out="$(tr -d '\r' <"$work/dpi.log")"
  echo "$out" | sed 's/^/  /'
  [ "$dpi_code" = 0 ] && grep -q "^0 failures$" <<<"$out" && pass || fail "exit code $dpi_code"
  case_name="$saved_case"
  focus "$window"
  xdotool key Escape
  finish 30
  built_in="$(sources "the program's own copy used" "$work/alone.log")"
  if [ "$code" != 0 ]; then
    fail "exit code '${code}' after Escape, expected 0"
  elif [ "$built_in" != 9 ] || grep -q "Couldn't read" "$work/alone.log"; then
    fail "$built_in files from the built-in copy, expected 9: $(grep "Data file\|Couldn't" "$work/alone.log" | head -12)"
  elif ! awk -v m="$mean" -v s="$spread" 'BEGIN { exit !(m > 0.03 && s > 0.03) }'; then
    fail "the frame is black or flat (mean $mean, spread $spread)"
  else
    pass
  fi
fi

# A folder in place of the logo in the Windows folder is the user's: reported,
# not replaced; the other eight come from beside the program.
mkdir "$WINEPREFIX/drive_c/windows/kessorin.pcx"
case_name="/s with the data beside the .scr and a folder for the logo: the folder reported, eight files from beside the program"
WINEDEBUG=-all,+debugstr start "$work/beside.log" "$scr" /s
window="$(find_window "Veltrane" 120)"
if [ -z "$window" ]; then
  finish 1
  fail "no window named Veltrane (exit code $code)"
else
  sleep 2
  focus "$window"
  xdotool key Escape
  finish 30
  beside="$(sources "read from beside the program" "$work/beside.log")"
  folder="$(grep -c "It is a folder, not a file" "$work/beside.log")"
  if [ "$code" != 0 ]; then
    fail "exit code '${code}' after Escape, expected 0"
  elif [ "$beside $folder $(grep -c "Couldn't read" "$work/beside.log")" != "8 1 1" ]; then
    fail "$beside from beside, $folder folder reports; expected 8 and 1: $(grep "Data file\|Couldn't\|  " "$work/beside.log" | head -12)"
  else
    pass
  fi
fi

# No data files in the Windows folder, and a folder in place of the logo, with
# the fallback off: the saver still runs, and its debug output names each of
# the nine files once.
case_name="/s without its data files and VELTRANE_DATA_FALLBACK=0: nine \"Couldn't read\" lines, each with its reason; Escape ends with 0"
VELTRANE_DATA_FALLBACK=0 WINEDEBUG=-all,+debugstr start "$work/missing.log" "$scr" /s
window="$(find_window "Veltrane" 120)"
if [ -z "$window" ]; then
  finish 1
  fail "no window named Veltrane (exit code $code)"
else
  sleep 3
  focus "$window"
  xdotool key Escape
  finish 30
  reports="$(grep -c "Couldn't read" "$work/missing.log")"
  missing="$(grep -c "The file is missing" "$work/missing.log")"
  folder="$(grep -c "It is a folder, not a file" "$work/missing.log")"
  if [ "$code" != 0 ]; then
    fail "exit code '${code}' after Escape, expected 0"
  elif [ "$reports $missing $folder" != "9 8 1" ]; then
    fail "$reports reports, $missing missing, $folder folder; expected 9, 8, 1: $(grep debugstr "$work/missing.log" | head -20)"
  else
    pass
  fi
fi
rmdir "$WINEPREFIX/drive_c/windows/kessorin.pcx"

case_name="veltrane-record.exe without data and VELTRANE_DATA_FALLBACK=0: each file named on standard error, exit code 3"
VELTRANE_DATA_FALLBACK=0 timeout 120 "$WINE" "$build/veltrane-record.exe" --start 1 --frames 1 --out "$(
  "$WINE" winepath -w "$work/nodata.png" 2>/dev/null)" >"$work/nodata.out" 2>"$work/nodata.err"
code=$?
tr -d '\r' <"$work/nodata.err" >"$work/nodata.txt"
reports="$(grep -c "^Couldn't read .* file: .*\(kessorin.pcx\|veltrane.tga\|clock.pcx\|hand.pcx\|flare.tga\|clockf.msh\|hand.msh\|clk.msh\|geo.msh\)$" "$work/nodata.txt")"
if [ "$code" != 3 ]; then
  fail "exit code '${code}', expected 3: $(head -c 600 "$work/nodata.txt")"
elif [ "$reports" != 9 ] || [ "$(grep -c "^  The file is missing.$" "$work/nodata.txt")" != 9 ]; then
  fail "$reports files named, expected 9: $(head -c 900 "$work/nodata.txt")"
elif ! grep -q "9 data files could not be read" "$work/nodata.txt" || [ ! -s "$work/nodata.png" ]; then
  fail "no summary line or no frame: $(tail -n 2 "$work/nodata.txt")"
else
  pass
fi

# The same seed gives the same show on both hosts: the Windows recorder,
# with the C runtime's own sin, cos and sqrt, against the Linux references
# within the golden tolerance. Nothing is in the Windows folder yet, so every
# frame is drawn from the data built into the recorder.
# The comparer clears DISPLAY for its recorder; Wine's windows need one, so a
# wrapper brings it back.
if [ -n "$comparer" ]; then
  printf '#!/bin/sh\nDISPLAY=%q exec %q %q "$@"\n' "$DISPLAY" "$WINE" "$(realpath "$build/veltrane-record.exe")" \
    >"$work/wine-record"
  chmod +x "$work/wine-record"
  for name in $(awk '/^[A-Za-z0-9]/ && $1 != "all:" { print $1 }' "$golden/cases.txt"); do
    case_name="Windows recorder with its built-in data, golden case $name: the comparer agrees with the table against the Linux reference"
    out="$(cd "$work" && timeout 300 "$comparer" --recorder "$work/wine-record" --table "$golden/cases.txt" \
           --references "$golden" --case "$name" --artifacts "$artifacts/golden" 2>&1)"
    code=$?
    echo "  $(tail -n 1 <<<"$out")"
    [ "$code" = 0 ] && pass || fail "$(tail -n 3 <<<"$out" | tr '\n' ' ')"
  done
fi

# A picture of each scene drawn from the built-in data, kept for review.
case_name="Windows recorder with its built-in data: a frame of each scene, exit code 0"
all_options="$(awk '$1 == "all:" { $1 = ""; print }' "$golden/cases.txt")"
scene_failed=
for name in logo-0300 clock-100930 pool-default spark-early; do
  options="$(awk -v n="$name" '$1 == n { $1 = $2 = $3 = ""; print }' "$golden/cases.txt")"
  shot="$artifacts/wine-built-in-$name.png"
  rm -f "$shot"
  # shellcheck disable=SC2086 # the options are words
  timeout 120 "$WINE" "$build/veltrane-record.exe" $all_options $options \
    --out "$("$WINE" winepath -w "$shot" 2>/dev/null)" >/dev/null 2>"$work/scene.err"
  code=$?
  spread="$(convert "$shot" -format '%[fx:standard_deviation]' info: 2>/dev/null)"
  echo "  $name: exit code $code, spread ${spread:-none}"
  if [ "$code" != 0 ] || ! awk -v s="${spread:-0}" 'BEGIN { exit !(s > 0.03) }'; then
    fail "$name: exit code $code, spread ${spread:-none}: $(tr -d '\r' <"$work/scene.err" | tail -n 3)"
    scene_failed=1
    break
  fi
done
[ -z "$scene_failed" ] && pass

cp "$work"/unpacked/*.pcx "$work"/unpacked/*.tga "$work"/unpacked/*.msh "$WINEPREFIX/drive_c/windows/"
saver_case 0 wine-saver
saver_case 1 wine-saver-800x600

# preview_case <destroy|close>: the settings page's preview, played by our
# host program; what the saver drew is read back from its frame file.
preview_case() {
  case_name="/p <host window>: a 152x112 child of the host showing the logo, at most 30 frames a second; $1 ends the saver with 0"
  local frame="$work/preview-$1.ppm" out mean spread size rate
  local frame_w
  frame_w="$("$WINE" winepath -w "$frame" 2>/dev/null)"
  VELTRANE_PREVIEW_FRAME="$frame_w" timeout 120 "$WINE" "$build/veltrane-preview-host.exe" preview \
    "$("$WINE" winepath -w "$scr" 2>/dev/null)" "$frame_w" "$1" >"$work/host.log" 2>/dev/null
  code=$?
  out="$(tr -d '\r' <"$work/host.log")"
  echo "$out" | sed 's/^/  /'
  if [ "$code" != 0 ] || grep -q "^FAIL" <<<"$out"; then
    fail "the host reports: $(grep "^FAIL" <<<"$out" | tr '\n' ' ')(exit code $code)"
    return
  fi
  convert "$frame" "$artifacts/wine-preview-$1.png" 2>/dev/null
  size="$(convert "$frame" -format '%wx%h' info: 2>/dev/null)"
  mean="$(convert "$frame" -format '%[fx:mean]' info: 2>/dev/null)"
  spread="$(convert "$frame" -format '%[fx:standard_deviation]' info: 2>/dev/null)"
  # "# N frame intervals in S s": no more than 30 frames a second.
  rate="$(sed -n '2s/^# \([0-9]*\) frame intervals in \([0-9.]*\) s$/\1 \2/p' "$frame")"
  echo "  preview frame $size, mean $mean, spread $spread; $rate (intervals, seconds)"
  if [ "$size" != 149x112 ]; then
    fail "the preview is not drawn at its own size, 149x112 in the 152x112 child (got $size)"
  elif ! awk -v m="$mean" -v s="$spread" 'BEGIN { exit !(m > 0.03 && s > 0.03) }'; then
    fail "the preview's frame is black or flat (mean $mean, spread $spread)"
  elif ! awk -v r="$rate" 'BEGIN { split(r, a, " "); exit !(a[1] > 0 && a[2] > 0 && a[1] / a[2] <= 30.5) }'; then
    fail "the preview draws faster than 30 frames a second or the frame file says nothing of it: '$rate'"
  else
    pass
  fi
}
preview_case destroy
preview_case close

# dialog_owner_case <colon|space>: /c:<handle> and /c <handle>.
dialog_owner_case() {
  case_name="/c with the host's handle ($1): the dialog is owned by the host, which is disabled until Cancel"
  local out
  timeout 120 "$WINE" "$build/veltrane-preview-host.exe" dialog "$("$WINE" winepath -w "$scr" 2>/dev/null)" "$1" \
    >"$work/host.log" 2>/dev/null
  code=$?
  out="$(tr -d '\r' <"$work/host.log")"
  echo "$out" | sed 's/^/  /'
  [ "$code" = 0 ] && ! grep -q "^FAIL" <<<"$out" && pass ||
    fail "the host reports: $(grep "^FAIL" <<<"$out" | tr '\n' ' ')(exit code $code)"
}
dialog_owner_case colon
dialog_owner_case space

case_name="GDI presenter checks"
timeout 120 "$WINE" "$build/veltrane-gdi-presenter-check.exe" >"$work/presenter.log" 2>/dev/null
code=$?
out="$(tr -d '\r' <"$work/presenter.log")"
echo "$out" | sed 's/^/  /'
[ "$code" = 0 ] && grep -q "^0 failures$" <<<"$out" && pass || fail "exit code $code"

echo "windows tests: $failures failed"
[ "$failures" -eq 0 ]
