#!/usr/bin/env bash
# The saver as an X screen-saver hack, each check on an Xvfb of its own.
#   hack_e2e.sh window <veltrane> <foreign-window helper> <stop limit ms>
#       --window-id of a 400x300 window: the picture fills it, follows it
#       when it is resized (bars at the sides, then above and below), the
#       window's properties stay as they were; SIGTERM ends the saver with 0
#       within the limit; a destroyed window ends it with 1 and one line; an
#       id that is no window gives 1 and one line.
#   hack_e2e.sh options <veltrane>
#       --help and --version print and end with 0; a bad option or window id
#       gives one line and 2; no display gives one line and 1.
#   hack_e2e.sh xscreensaver <build dir> <cmake> [limit ms]
#       the installed hack under the real xscreensaver, run by an unprivileged
#       user: -activate shows the logo, -deactivate ends the hack within the
#       limit (a second by default), and no process of it is left.
#   hack_e2e.sh add <build dir> <cmake>
#       --add-to-xscreensaver for a new unprivileged user of the installed
#       hack: before it, xscreensaver's first program is another hack; after
#       it, the first is ours and -activate draws it. A second run changes
#       nothing; an unreadable or unwritable file gets one line and stays.
# Exit code 77 means skipped.
set -u
mode="$1"

fail() { echo "FAIL: $*" >&2; exit 1; }

# Sanitized builds: leave out what the system libraries keep until exit, and
# keep standard error to what the program itself says.
export LSAN_OPTIONS="suppressions=$(cd "$(dirname "$0")" && pwd)/lsan.supp:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"

if [ "$mode" = options ]; then
  veltrane="$2"
  work="$(mktemp -d)"
  trap 'rm -rf "$work"' EXIT
  export XDG_CONFIG_HOME="$work/config"
  # expect <code> <stdout pattern, or '' for none> <stderr lines> <stderr pattern> -- <command...>
  expect() {
    local want="$1" out="$2" lines="$3" err="$4" code=0
    shift 5
    timeout 20 "$@" >"$work/out" 2>"$work/err" || code=$?
    [ "$code" -eq "$want" ] || { cat "$work/err" >&2; fail "'$*' ended with $code, expected $want"; }
    if [ -n "$out" ]; then
      grep -q -- "$out" "$work/out" || { cat "$work/out" >&2; fail "'$*' printed no '$out'"; }
    else
      [ ! -s "$work/out" ] || { cat "$work/out" >&2; fail "'$*' printed to standard output"; }
    fi
    [ "$(wc -l <"$work/err")" -eq "$lines" ] || { cat "$work/err" >&2; fail "'$*' wrote not $lines lines to standard error"; }
    [ "$lines" -eq 0 ] || grep -q -- "$err" "$work/err" || { cat "$work/err" >&2; fail "'$*' did not say '$err'"; }
  }
  expect 0 '^Usage: veltrane' 0 '' -- "$veltrane" --help
  expect 0 'XSCREENSAVER_WINDOW' 0 '' -- "$veltrane" --root --help
  expect 0 '^veltrane [0-9][0-9.]*$' 0 '' -- "$veltrane" --version
  expect 2 '' 1 "^veltrane: unknown option '--bogus' (see veltrane --help)$" -- "$veltrane" --bogus
  expect 2 '' 1 "^veltrane: --delay needs a slider position" -- "$veltrane" -root --delay 12
  expect 2 '' 1 "^veltrane: XSCREENSAVER_WINDOW holds 'junk'" -- env XSCREENSAVER_WINDOW=junk "$veltrane"
  expect 1 '' 1 "^veltrane: cannot draw into the root window on display :9876$" -- env DISPLAY=:9876 "$veltrane" --root
  expect 1 '' 1 "^veltrane: cannot draw into window 0x2a: DISPLAY is not set$" -- env -u DISPLAY "$veltrane" --window-id 42
  echo "ok: options"
  exit 0
fi

command -v Xvfb >/dev/null || { echo "no Xvfb: skipped"; exit 77; }
command -v import >/dev/null && command -v convert >/dev/null || { echo "no ImageMagick: skipped"; exit 77; }

work="$(mktemp -d)"
chmod 755 "$work"
pids=()
xvfb=
cleanup() {
  local p
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null; done
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# An X server on a display number it picks itself, so that parallel tests
# never meet. It never resets: one that resets when its last client leaves
# (a probe of xscreensaver-command) refuses a client connecting meanwhile, and
# xscreensaver, refused, ends without a word.
exec 3<> <(:)
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -noreset -fp built-ins >/dev/null 2>&1 3>"$work/display" &
xvfb=$!
for _ in $(seq 1 100); do
  [ -s "$work/display" ] && break
  kill -0 "$xvfb" 2>/dev/null || fail "Xvfb did not start"
  sleep 0.05
done
[ -s "$work/display" ] || fail "Xvfb gave no display number"
export DISPLAY=":$(head -n 1 "$work/display")"
export XDG_CONFIG_HOME="$work/config"
mkdir -p "$XDG_CONFIG_HOME"

# region <file> <w>x<h>+<x>+<y>: "maximum mean" of the grey levels, 0 to 1.
region() { convert "$1" -crop "$2" +repage -colorspace gray -format '%[fx:maxima] %[fx:mean]' info:; }
is_black() { local m; read -r m _ <<<"$(region "$1" "$2")"; awk -v m="$m" 'BEGIN { exit !(m == 0) }'; }
# Lit: neither black nor the helper window's own white.
is_lit() { local a; read -r _ a <<<"$(region "$1" "$2")"; awk -v a="$a" 'BEGIN { exit !(a > 0.03 && a < 0.9) }'; }
shot() { import -window root -crop "$2" +repage "$1" 2>/dev/null; }

now_ms() { echo $(( $(date +%s%N) / 1000000 )); }

case "$mode" in
window)
  veltrane="$2"
  helper="$3"
  limit="$4"
  coproc FOREIGN { exec "$helper" 400 300; }
  pids+=("$FOREIGN_PID")
  read -r -t 10 -u "${FOREIGN[0]}" window || fail "the helper made no window"
  command() { echo "$1" >&"${FOREIGN[1]}"; read -r -t 10 -u "${FOREIGN[0]}" _ || fail "the helper did not do '$1'"; }
  xprop -id "$window" >"$work/props-before"
  xwininfo -id "$window" | grep -v 'xwininfo:' >"$work/info-before"

  "$veltrane" --window-id "$window" 2>"$work/err" &
  pid=$!
  pids+=("$pid")
  # The pool reaches the picture's bottom corners: lit when the picture
  # fills the window, black (or the window's white) behind a bar.
  lit=
  for _ in $(seq 1 100); do
    kill -0 "$pid" 2>/dev/null || { cat "$work/err" >&2; fail "veltrane ended before it drew"; }
    shot "$work/full.png" 400x300+0+0
    if is_lit "$work/full.png" 8x8+0+292 && is_lit "$work/full.png" 8x8+392+292; then lit=1; break; fi
    sleep 0.1
  done
  [ -n "$lit" ] || fail "the picture does not fill the 400x300 window (see $work/full.png)"
  is_black "$work/full.png" 400x4+0+0 || fail "the top of the logo scene is not black"
  cp "$work/full.png" "${VELTRANE_TEST_ARTIFACTS:-$work}/hack-400x300.png" 2>/dev/null

  # Wide: a 320x240 picture between two black bars of 160.
  command "size 640 240"
  sleep 1
  shot "$work/wide.png" 640x240+0+0
  is_black "$work/wide.png" 160x240+0+0 || fail "no black bar at the left of a wide window"
  is_black "$work/wide.png" 160x240+480+0 || fail "no black bar at the right of a wide window"
  is_lit "$work/wide.png" 8x8+160+232 && is_lit "$work/wide.png" 8x8+472+232 ||
    fail "the picture does not reach the bars of a wide window"

  # Tall: a 300x225 picture between bars of 87 and 88 above and below.
  command "size 300 400"
  sleep 1
  shot "$work/tall.png" 300x400+0+0
  is_black "$work/tall.png" 300x87+0+0 || fail "no black bar above the picture in a tall window"
  is_black "$work/tall.png" 300x88+0+312 || fail "no black bar below the picture in a tall window"
  is_lit "$work/tall.png" 8x8+0+304 && is_lit "$work/tall.png" 8x8+292+304 ||
    fail "the picture does not reach the sides of a tall window"

  command "size 400 300"
  xprop -id "$window" >"$work/props-during"
  diff "$work/props-before" "$work/props-during" >&2 || fail "the saver changed the window's properties"

  # As in xscreensaver's preview: the pointer and keys in the window belong
  # to its owner, and never end the saver.
  if type -P xdotool >/dev/null; then
    xdotool mousemove --window "$window" 100 100 && xdotool mousemove --window "$window" 250 180 click 1
    xdotool windowfocus "$window" 2>/dev/null; xdotool key Escape space Return
    xdotool key --window "$window" Escape space
    sleep 0.5
    kill -0 "$pid" 2>/dev/null || { cat "$work/err" >&2; fail "the pointer or a key in the window ended the saver"; }
  fi

  # Timed without forking: under load a fork alone can take tens of ms.
  start="${EPOCHREALTIME/[.,]/}"
  kill -TERM "$pid"
  wait "$pid"
  code=$?
  end="${EPOCHREALTIME/[.,]/}"
  took=$(( (end - start) / 1000 ))
  [ "$code" -eq 0 ] || { cat "$work/err" >&2; fail "exit code $code after SIGTERM, expected 0"; }
  [ "$took" -le "$limit" ] || fail "SIGTERM took $took ms to end the saver, more than $limit"
  [ ! -s "$work/err" ] || { cat "$work/err" >&2; fail "the saver wrote to standard error"; }
  xwininfo -id "$window" | grep -v 'xwininfo:' >"$work/info-after"
  diff "$work/info-before" "$work/info-after" >&2 || fail "the window is not as it was"
  echo "SIGTERM ended the saver in $took ms"

  # xscreensaver's ways: the window in XSCREENSAVER_WINDOW with no argument
  # at all or with -root, and the settings dialog's preview, which adds
  # --window-id to the hack's --root.
  for arguments in "=" "=-root" "--root --window-id $window"; do
    daemon_window="$window"
    case "$arguments" in
    =*) arguments="${arguments#=}" ;;
    *) daemon_window= ;;
    esac
    # White again: the last saver's picture stays in the window, and a test
    # that took it for this one's would signal a saver still starting up. A
    # background job of this shell starts with SIGINT ignored until the
    # saver catches it, so that signal would be lost.
    command "size 400 300"
    command clear
    XSCREENSAVER_WINDOW="$daemon_window" "$veltrane" $arguments 2>"$work/err" &
    pid=$!
    pids+=("$pid")
    lit=
    for _ in $(seq 1 100); do
      kill -0 "$pid" 2>/dev/null || { cat "$work/err" >&2; fail "veltrane '$arguments' ended before it drew"; }
      shot "$work/daemon.png" 400x300+0+0
      is_lit "$work/daemon.png" 8x8+0+292 && is_lit "$work/daemon.png" 8x8+392+292 && { lit=1; break; }
      sleep 0.1
    done
    [ -n "$lit" ] || fail "veltrane '$arguments' does not draw into its window"
    # SIGINT (Ctrl+C) ends it as SIGTERM does.
    kill -INT "$pid"
    wait "$pid" || fail "veltrane '$arguments' did not end with 0 after SIGINT"
  done

  # The window goes away under the saver.
  "$veltrane" -window-id "$window" 2>"$work/err" &
  pid=$!
  pids+=("$pid")
  sleep 1
  kill -0 "$pid" 2>/dev/null || { cat "$work/err" >&2; fail "veltrane ended before its window went away"; }
  command destroy
  code=
  for _ in $(seq 1 50); do
    kill -0 "$pid" 2>/dev/null || { wait "$pid"; code=$?; break; }
    sleep 0.1
  done
  [ -n "$code" ] || fail "the saver runs on after its window went away"
  [ "$code" -eq 1 ] || { cat "$work/err" >&2; fail "exit code $code for a window that went away, expected 1"; }
  [ "$(wc -l <"$work/err")" -eq 1 ] && grep -q "^veltrane: window $window went away$" "$work/err" ||
    { cat "$work/err" >&2; fail "not one line about the window that went away"; }

  # The root window: a 1280x800 screen has bars of 106 and 107 at the sides.
  "$veltrane" --root 2>"$work/err" &
  pid=$!
  pids+=("$pid")
  lit=
  for _ in $(seq 1 100); do
    kill -0 "$pid" 2>/dev/null || { cat "$work/err" >&2; fail "veltrane --root ended before it drew"; }
    shot "$work/root.png" 1280x800+0+0
    is_lit "$work/root.png" 8x8+107+792 && is_lit "$work/root.png" 8x8+1165+792 && { lit=1; break; }
    sleep 0.1
  done
  [ -n "$lit" ] || fail "veltrane --root does not draw the picture on the root window"
  is_black "$work/root.png" 106x800+0+0 && is_black "$work/root.png" 107x800+1173+0 ||
    fail "no black bars at the sides of the root window"
  kill -TERM "$pid"
  wait "$pid" || fail "veltrane --root did not end with 0 after SIGTERM"

  # An id that was never a window.
  code=0
  timeout 20 "$veltrane" --window-id "$window" 2>"$work/err" || code=$?
  [ "$code" -eq 1 ] || { cat "$work/err" >&2; fail "exit code $code for no window, expected 1"; }
  [ "$(wc -l <"$work/err")" -eq 1 ] && grep -q "^veltrane: there is no window $window on display $DISPLAY$" "$work/err" ||
    { cat "$work/err" >&2; fail "not one line about the missing window"; }
  ;;

xscreensaver)
  build="$2"
  cmake="$3"
  limit="${4:-1000}"
  for tool in xscreensaver xscreensaver-command; do
    command -v "$tool" >/dev/null || { echo "no $tool: skipped"; exit 77; }
  done
  # xscreensaver runs no hack as root: run it as nobody, from an install
  # that nobody can read.
  as_user=()
  if [ "$(id -u)" -eq 0 ]; then
    command -v runuser >/dev/null || { echo "no runuser: skipped"; exit 77; }
    as_user=(runuser -u nobody --)
  fi
  "$cmake" --install "$build" --prefix "$work/usr" >/dev/null || fail "cmake --install failed"
  chmod -R a+rX "$work/usr"
  hack="$work/usr/libexec/xscreensaver/veltrane"
  [ -L "$hack" ] && [ -x "$hack" ] || fail "no hack installed at $hack"
  home="$work/home"
  mkdir -p "$home"
  cat >"$home/.xscreensaver" <<SETTINGS
mode: one
selected: 0
timeout: 0:30:00
lock: False
splash: False
fade: False
unfade: False
dpmsEnabled: False
grabDesktopImages: False
programs: "Veltrane" $hack --root \\n
SETTINGS
  [ "$(id -u)" -eq 0 ] && chown -R nobody "$home"
  run() {
    "${as_user[@]}" env -i HOME="$home" DISPLAY="$DISPLAY" PATH=/usr/bin:/bin XDG_CONFIG_HOME="$home/.config" \
      VELTRANE_DATA_DIR="$work/usr/share/veltrane" "$@"
  }
  timeout 60 "${as_user[@]}" env -i HOME="$home" DISPLAY="$DISPLAY" PATH=/usr/bin:/bin \
    XDG_CONFIG_HOME="$home/.config" VELTRANE_DATA_DIR="$work/usr/share/veltrane" \
    xscreensaver --no-splash --verbose >"$work/xscreensaver.log" 2>&1 &
  pids+=("$!")
  ready=
  # Bounded waits, generous for a loaded machine.
  for _ in $(seq 1 200); do
    run xscreensaver-command -time >/dev/null 2>&1 && { ready=1; break; }
    sleep 0.1
  done
  [ -n "$ready" ] || { cat "$work/xscreensaver.log" >&2; fail "xscreensaver did not start"; }

  run xscreensaver-command -activate >/dev/null 2>&1 || fail "xscreensaver-command -activate failed"
  shown=
  for i in $(seq 1 200); do
    # A daemon still busy starting may let the first request go; ask again.
    if [ $(( i % 20 )) -eq 0 ] && ! pgrep -f "^$hack" >/dev/null; then
      run xscreensaver-command -activate >/dev/null 2>&1
    fi
    if pgrep -f "^$hack" >/dev/null; then
      shot "$work/screen.png" 1280x800+0+0
      colours="$(convert "$work/screen.png" -format '%k' info:)"
      [ "$colours" -gt 1000 ] && is_lit "$work/screen.png" 1280x800+0+0 && { shown=1; break; }
    fi
    sleep 0.1
  done
  cp "$work/screen.png" "${VELTRANE_TEST_ARTIFACTS:-$work}/hack-xscreensaver.png" 2>/dev/null
  [ -n "$shown" ] || { cat "$work/xscreensaver.log" >&2; fail "no picture of the hack on the screen"; }
  # The logo's letters are red to violet: a picture with saturated colours.
  saturation="$(convert "$work/screen.png" -colorspace HSL -channel G -separate -format '%[fx:mean]' info:)"
  awk -v s="$saturation" 'BEGIN { exit !(s > 0.1) }' || fail "the screen is grey (saturation $saturation)"

  run xscreensaver-command -deactivate >/dev/null 2>&1 || fail "xscreensaver-command -deactivate failed"
  start="$(now_ms)"
  while pgrep -f "^$hack" >/dev/null; do
    [ $(( $(now_ms) - start )) -le "$limit" ] || fail "the hack runs on $limit ms after -deactivate"
    sleep 0.02
  done
  echo "-deactivate ended the hack in $(( $(now_ms) - start )) ms"
  sleep 0.5
  pgrep -f "^$hack" >/dev/null && fail "a process of the hack is left"
  grep -i "veltrane.*\(crashed\|exited abnormally\)" "$work/xscreensaver.log" >&2 && fail "xscreensaver says the hack failed"
  run xscreensaver-command -exit >/dev/null 2>&1
  ;;
add)
  build="$2"
  cmake="$3"
  for tool in xscreensaver xscreensaver-command; do
    command -v "$tool" >/dev/null || { echo "no $tool: skipped"; exit 77; }
  done
  as_user=()
  if [ "$(id -u)" -eq 0 ]; then
    command -v runuser >/dev/null || { echo "no runuser: skipped"; exit 77; }
    as_user=(runuser -u nobody --)
  fi
  "$cmake" --install "$build" --prefix "$work/usr" >/dev/null || fail "cmake --install failed"
  chmod -R a+rX "$work/usr"
  veltrane="$work/usr/bin/veltrane"
  home="$work/home"
  mkdir -p "$home"
  # A user who chose the first hack and nothing else.
  printf 'mode:\t\tone\nselected:\t0\nlock:\t\tFalse\nsplash:\t\tFalse\nfade:\t\tFalse\nunfade:\t\tFalse\n' \
    >"$home/.xscreensaver"
  cp "$home/.xscreensaver" "$work/before"
  [ "$(id -u)" -eq 0 ] && chown -R nobody "$home"
  run() { "${as_user[@]}" env -i HOME="$home" DISPLAY="$DISPLAY" PATH=/usr/bin:/bin "$@"; }
  timeout 60 "${as_user[@]}" env -i HOME="$home" DISPLAY="$DISPLAY" PATH=/usr/bin:/bin \
    VELTRANE_DATA_DIR="$work/usr/share/veltrane" xscreensaver --no-splash --verbose >"$work/xscreensaver.log" 2>&1 &
  pids+=("$!")
  ready=
  for _ in $(seq 1 200); do
    run xscreensaver-command -time >/dev/null 2>&1 && { ready=1; break; }
    sleep 0.1
  done
  [ -n "$ready" ] || { cat "$work/xscreensaver.log" >&2; fail "xscreensaver did not start"; }
  # forked <n>: the command of the n-th hack xscreensaver has started.
  forked() { sed -n 's/.* forked "\([^"]*\)" in pid .* on window .*/\1/p' "$work/xscreensaver.log" | sed -n "${1}p"; }
  activate() {
    local n="$1" i
    run xscreensaver-command -activate >/dev/null 2>&1 || fail "xscreensaver-command -activate failed"
    for i in $(seq 1 100); do
      [ -n "$(forked "$n")" ] && return 0
      [ $(( i % 30 )) -eq 0 ] && run xscreensaver-command -activate >/dev/null 2>&1
      sleep 0.1
    done
    cat "$work/xscreensaver.log" >&2
    fail "xscreensaver started no hack after -activate"
  }

  activate 1
  first="$(forked 1)"
  case "$first" in *veltrane*) fail "xscreensaver runs '$first' before the option" ;; esac
  run xscreensaver-command -deactivate >/dev/null 2>&1

  run "$veltrane" --add-to-xscreensaver >"$work/out" 2>"$work/err" || { cat "$work/err" >&2; fail "the option failed"; }
  grep -qx "veltrane: added Veltrane to the programs of $home/.xscreensaver" "$work/out" || fail "it said: $(cat "$work/out")"
  [ ! -s "$work/err" ] || { cat "$work/err" >&2; fail "the option wrote to standard error"; }
  # Every old line stays; only the list with our entry is added.
  head -c "$(wc -c <"$work/before")" "$home/.xscreensaver" | cmp -s - "$work/before" || fail "the settings changed"
  grep -qF "\"Veltrane\"  $veltrane --root \\n" "$home/.xscreensaver" || { cat "$home/.xscreensaver" >&2; fail "no entry"; }
  cp "$home/.xscreensaver" "$work/after"
  run "$veltrane" --add-to-xscreensaver >"$work/out" 2>&1 || fail "the second run failed"
  grep -q "already lists Veltrane; nothing changed" "$work/out" || fail "the second run said: $(cat "$work/out")"
  cmp -s "$home/.xscreensaver" "$work/after" || fail "the second run changed the file"

  activate 2
  [ "$(forked 2)" = "$veltrane --root" ] || fail "xscreensaver runs '$(forked 2)', not the saver"
  shown=
  for _ in $(seq 1 200); do
    shot "$work/screen.png" 1280x800+0+0
    is_lit "$work/screen.png" 1280x800+0+0 && [ "$(convert "$work/screen.png" -format '%k' info:)" -gt 1000 ] &&
      { shown=1; break; }
    sleep 0.1
  done
  [ -n "$shown" ] || { cat "$work/xscreensaver.log" >&2; fail "no picture of the saver after -activate"; }
  run xscreensaver-command -exit >/dev/null 2>&1

  # Files the user cannot read or write: one line, and the file as it was.
  if [ ${#as_user[@]} -gt 0 ] || [ "$(id -u)" -ne 0 ]; then
    for mode_bits in 000 444; do
      chmod "$mode_bits" "$home/.xscreensaver"
      code=0
      run "$veltrane" --add-to-xscreensaver >"$work/out" 2>"$work/err" || code=$?
      chmod 644 "$home/.xscreensaver"
      [ "$code" -eq 1 ] || fail "exit code $code for a file of mode $mode_bits, expected 1"
      [ "$(wc -l <"$work/err")" -eq 1 ] && grep -q "left unchanged: it cannot be \(read\|written\)" "$work/err" ||
        { cat "$work/err" >&2; fail "not one line for a file of mode $mode_bits"; }
      cmp -s "$home/.xscreensaver" "$work/after" || fail "a file of mode $mode_bits changed"
    done
  fi
  ;;
*)
  fail "unknown mode $mode"
  ;;
esac
echo "ok: $mode"
