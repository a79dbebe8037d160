#!/usr/bin/env bash
# An install finds its data wherever it is put.
#   install.sh <build dir> <golden program> <golden folder>
# Installs the build with --prefix into one temporary folder and with DESTDIR
# into another, moves both, and has each installed veltrane-record draw the
# clock frame of the golden case clock-100930, which must match its reviewed
# reference. Neither install may name the build folder or carry its marker.
set -u
build="$(cd "$1" && pwd -P)"
golden="$2"
references="$3"

fail() { echo "FAIL: $*" >&2; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
prefix="$(sed -n 's/^CMAKE_INSTALL_PREFIX:PATH=//p' "$build/CMakeCache.txt")"

cmake --install "$build" --prefix "$work/prefix" --strip >"$work/log" 2>&1 || { cat "$work/log" >&2; fail "install with --prefix"; }
DESTDIR="$work/stage" cmake --install "$build" --strip >"$work/log" 2>&1 || { cat "$work/log" >&2; fail "install with DESTDIR"; }
mv "$work/prefix" "$work/moved-prefix"
mv "$work/stage$prefix" "$work/moved-stage"

for tree in moved-prefix moved-stage; do
  root="$work/$tree"
  for program in veltrane veltrane-record veltrane-mkdata; do
    [ -x "$root/bin/$program" ] || fail "$tree: no bin/$program"
    ! grep -qaF "$build" "$root/bin/$program" || fail "$tree: bin/$program names the build folder $build"
  done
  [ ! -e "$root/bin/veltrane-build-tree" ] || fail "$tree: the build tree's marker was installed"
  for name in kessorin.pcx veltrane.tga clock.pcx hand.pcx flare.tga clockf.msh hand.msh clk.msh geo.msh; do
    [ -s "$root/share/veltrane/$name" ] || fail "$tree: no share/veltrane/$name"
  done
  # Started through a link elsewhere, as the screen-saver hack would be.
  mkdir -p "$work/links-$tree"
  ln -s "$root/bin/veltrane-record" "$work/links-$tree/veltrane-record"
  env -u VELTRANE_DATA_DIR TMPDIR="$work" "$golden" --recorder "$work/links-$tree/veltrane-record" \
    --table "$references/cases.txt" --references "$references" --case clock-100930 ||
    fail "$tree: the installed recorder does not draw the clock"
done
echo "both installs draw the clock"
