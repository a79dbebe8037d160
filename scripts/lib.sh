# Shared by scripts/run and scripts/test. Source it; do not run it.

VELTRANE_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

say() { printf '%s\n' "veltrane: $*" >&2; }

# Debian packages needed to build and run on Linux.
VELTRANE_BUILD_PACKAGES=(cmake ninja-build g++ pkg-config libsdl2-dev libsdl2-ttf-dev
  libfreetype-dev fonts-dejavu-core libpng-dev libx11-dev libwayland-dev)
# veltrane-record writes .mp4 and .gif through FFmpeg's libraries.
VELTRANE_BUILD_PACKAGES+=(libavcodec-dev libavformat-dev libswscale-dev)
# Further packages for the tests.
VELTRANE_TEST_PACKAGES=(libgtest-dev libgmock-dev libbenchmark-dev xvfb xdotool x11-utils imagemagick
  clang libclang-rt-14-dev)
# Cookies for an X server that refuses a wrong one.
VELTRANE_TEST_PACKAGES+=(xauth)
# The core X fonts, for the one test that shows SDL's own message box on an
# X server of its own; every other display test runs without them.
VELTRANE_TEST_PACKAGES+=(xfonts-base)
# ffprobe and ffmpeg read the recorder's videos in its tests.
VELTRANE_TEST_PACKAGES+=(ffmpeg)
VELTRANE_TEST_PACKAGES+=(libosmesa6-dev)  # the raster benchmark's reference
# The real xscreensaver that runs the hack in the tests (pgrep finds the
# hack's process).
VELTRANE_TEST_PACKAGES+=(xscreensaver procps)
# xrdb sets the Xft.dpi resource for the dialog's scale test.
VELTRANE_TEST_PACKAGES+=(x11-xserver-utils)
# scripts/package: CPack's DEB generator finds the programs with file and
# their libraries with dpkg-shlibdeps; lintian checks the package.
VELTRANE_PACKAGE_PACKAGES=(dpkg-dev file lintian)
# The Wayland tests: the compositors (headless), screenshots, the idle
# daemon of the README's recipe and a virtual keyboard.
VELTRANE_WAYLAND_PACKAGES=(sway weston grim swayidle wtype imagemagick procps xvfb xdotool)
VELTRANE_TEST_PACKAGES+=("${VELTRANE_WAYLAND_PACKAGES[@]}")
# The Windows cross build and its tests under Wine.
VELTRANE_WINDOWS_PACKAGES=(g++-mingw-w64-x86-64 binutils-mingw-w64-x86-64 mingw-w64-tools wine64 zip)

# Installs whatever of the named packages is missing, with apt-get as root
# or through sudo otherwise. Returns non-zero when they cannot be installed.
ensure_packages() {
  local missing=() p
  for p in "$@"; do
    dpkg-query -W -f='${Status}\n' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  say "installing ${missing[*]}"
  local sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null || { say "need root or sudo to install ${missing[*]}"; return 1; }
    sudo=(sudo)
  fi
  export DEBIAN_FRONTEND=noninteractive
  "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}" >/dev/null 2>&1 ||
    { "${sudo[@]}" apt-get update -q >/dev/null 2>&1 &&
      "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}" >/dev/null; }
}

# stage <name> <command...>: runs one stage of a script and keeps its time;
# print_stages lists them (an EXIT trap shows them on failure too).
STAGE_NAMES=()
STAGE_SECONDS=()
stage() {
  local name="$1" start=$SECONDS rc=0
  shift
  say "$name"
  "$@" || rc=$?
  STAGE_NAMES+=("$name")
  STAGE_SECONDS+=($((SECONDS - start)))
  [ "$rc" -eq 0 ] || say "failed: $name"
  return "$rc"
}
print_stages() {
  [ ${#STAGE_NAMES[@]} -gt 0 ] || return 0
  local i total=0
  say "time per stage:"
  for i in "${!STAGE_NAMES[@]}"; do
    printf '  %6d s  %s\n' "${STAGE_SECONDS[$i]}" "${STAGE_NAMES[$i]}" >&2
    total=$((total + STAGE_SECONDS[i]))
  done
  printf '  %6d s  in all (%d min)\n' "$total" $(((total + 59) / 60)) >&2
}

# configure_and_build <build dir> [cmake options...]
configure_and_build() {
  local dir="$1"; shift
  cmake -S "$VELTRANE_ROOT" -B "$dir" -G Ninja "$@" >/dev/null || return 1
  cmake --build "$dir" || return 1
}

# Starts a private Xvfb and exports DISPLAY; stop_xvfb ends it. Like a new
# machine's X server, it has no core fonts (-fp built-ins). It never resets:
# one that resets whenever its last client leaves refuses the next clients
# for a moment.
XVFB_PID=
start_xvfb() {
  local n
  for n in $(seq 90 140); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
    Xvfb ":$n" -screen 0 1280x800x24 -nolisten tcp -noreset -fp built-ins >/dev/null 2>&1 &
    XVFB_PID=$!
    local i
    for i in $(seq 1 50); do
      [ -e "/tmp/.X11-unix/X$n" ] && { export DISPLAY=":$n"; return 0; }
      kill -0 "$XVFB_PID" 2>/dev/null || break
      sleep 0.1
    done
  done
  say "could not start Xvfb"
  return 1
}
stop_xvfb() {
  [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null && wait "$XVFB_PID" 2>/dev/null
  XVFB_PID=
}
