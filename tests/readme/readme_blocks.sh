#!/usr/bin/env bash
# Runs the allowlisted lines of the README's ```sh blocks as a user pastes
# them, so that they stay true.
#   readme_blocks.sh <README.md> <allowlist> <build dir>
# Each must end with 0 within 60 seconds; an allowlisted line that is not in
# the README fails.
set -u
readme="$1"
allowlist="$2"
build="$(cd "$3" && pwd)"

fail() { echo "FAIL: $*" >&2; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# The lines of shell blocks, without their trailing comments.
awk '/^```/ { if (inside) { inside = 0 } else if ($0 ~ /^```sh[ \t]*$/) { inside = 1 }; next }
     inside { sub(/[ \t]+#.*$/, ""); sub(/^[ \t]+/, ""); sub(/[ \t]+$/, ""); if ($0 != "") print }' \
  "$readme" >"$work/lines"
grep -v '^#' "$allowlist" | grep -v '^[[:space:]]*$' >"$work/allowed"
while IFS= read -r line; do
  grep -qxF -- "$line" "$work/lines" || fail "the README has no line '$line' any more (see $allowlist)"
done <"$work/allowed"

mkdir -p "$work/clone" "$work/home"
ln -s "$build" "$work/clone/build"
ln -s "$build" "$work/clone/build-run"
ran=0
while IFS= read -r line; do
  grep -qxF -- "$line" "$work/allowed" || continue
  start="${EPOCHREALTIME/[.,]/}"
  code=0
  ( cd "$work/clone" && env -u DISPLAY -u WAYLAND_DISPLAY HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" \
      PATH="$build:$PATH" timeout 60 bash -o pipefail -c "$line" ) >"$work/out" 2>&1 </dev/null || code=$?
  took=$(( (${EPOCHREALTIME/[.,]/} - start) / 1000 ))
  [ "$code" -eq 0 ] || { tail -n 20 "$work/out" >&2; fail "'$line' ended with $code after $took ms"; }
  echo "ok ($took ms): $line"
  ran=$((ran + 1))
done <"$work/lines"
[ "$ran" -gt 0 ] || fail "no line ran"
