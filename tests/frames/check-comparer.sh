#!/usr/bin/env bash
# frames.comparer: compare-frames itself fails on a changed hash, a missing
# frame and a frame the file lacks, and names each; and passes on the file.
#   check-comparer.sh RECORDER
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
recorder=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() {
  echo "check-comparer: $*" >&2
  exit 1
}
compare() {
  "$here/compare-frames" --recorder "$recorder" --simd default --threads 1 --only '^golden\.logo-0' "$@"
}

compare --hashes "$here/hashes.txt" >"$tmp/out" 2>&1 || fail "the recorded hashes do not pass: $(cat "$tmp/out")"
grep -q "3 frames identical" "$tmp/out" || fail "expected 3 frames checked: $(cat "$tmp/out")"

# The first digit of logo-0001's RGB hash and of logo-0300's alpha hash
# changed, logo-0350 left out.
awk '$1 == "golden.logo-0001" { $6 = ($6 ~ /^0/ ? "1" : "0") substr($6, 2) }
     $1 == "golden.logo-0300" { $8 = ($8 ~ /^0/ ? "1" : "0") substr($8, 2) }
     $1 != "golden.logo-0350"' "$here/hashes.txt" >"$tmp/changed.txt"
code=0
compare --hashes "$tmp/changed.txt" >"$tmp/out" 2>&1 || code=$?
[ "$code" = 1 ] || fail "changed hashes gave exit code $code, not 1: $(cat "$tmp/out")"
for expected in "golden.logo-0001 frame 1 (VELTRANE_SIMD=default, 1 thread): RGB differs" \
  "golden.logo-0300 frame 300 (VELTRANE_SIMD=default, 1 thread): alpha differs" \
  "golden.logo-0350 frame 350 (VELTRANE_SIMD=default, 1 thread): not in changed.txt" \
  "3 differences"; do
  grep -qF "$expected" "$tmp/out" || fail "no '$expected' in: $(cat "$tmp/out")"
done
echo "check-comparer: the comparer passes the file and names each of three differences"
