#!/usr/bin/env bash
# Parses real Go with the Go grammar the way the scan parses a file: the src/ tree of
# Debian's golang-1.19-src (the standard library, without testdata/, which holds broken
# input on purpose) and the Go driver of golang-mongodb-mongo-driver-dev, both pinned. For
# each corpus and road (the reference road, which empties the prediction cache after every
# file, and the scan's warm road, which keeps it under a bound) it prints files/s, MB/s,
# warnings and peak memory, then whether both roads give the same trees and warnings.
#
#   bench/go-corpus.sh [std|driver]...      default: both
#
# BUILD_DIR names the build tree (default: build). JOBS=N parses each corpus in N slices side
# by side (each slice with caches of its own) and adds their seconds up.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$here/build}
jobs=${JOBS:-1}
corpora=("$@")
[ ${#corpora[@]} -gt 0 ] || corpora=(std driver)

[ -x /usr/bin/time ] || apt-get install -y -qq --no-install-recommends time >/dev/null
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
ninja -C "$build" -j6 go_corpus_bench >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"
(cd "$work" && apt-get download -qq golang-1.19-src=1.19.8-2 golang-mongodb-mongo-driver-dev=1.8.4+ds1-3 2>/dev/null ||
   { apt-get update -qq && apt-get download -qq golang-1.19-src=1.19.8-2 golang-mongodb-mongo-driver-dev=1.8.4+ds1-3; })
dpkg-deb -x "$work"/golang-1.19-src_*.deb "$work/std"
dpkg-deb -x "$work"/golang-mongodb-mongo-driver-dev_*.deb "$work/driver"

status=0
for corpus in "${corpora[@]}"; do
  case $corpus in
    std) find "$work/std/usr/share/go-1.19/src" -name '*.go' -not -path '*/testdata/*' | sort >"$work/files" ;;
    driver) find "$work/driver/usr/share/gocode/src" -name '*.go' | sort >"$work/files" ;;
    *) echo "unknown corpus: $corpus" >&2; exit 2 ;;
  esac
  split -n "l/$jobs" -d "$work/files" "$work/slice."
  slices=("$work"/slice.*)
  for road in reference warm; do
    flag=""
    [ "$road" = reference ] && flag=--reference
    for slice in "${slices[@]}"; do
      /usr/bin/time -f "peak RSS: %M KiB" "$build/bench/go_corpus_bench" --trees $flag $(cat "$slice") \
        >"$slice.$road.out" 2>"$slice.$road.err" &
    done
    wait
    for slice in "${slices[@]}"; do cat "$slice.$road.out"; done >"$work/$road.out"
    for slice in "${slices[@]}"; do cat "$slice.$road.err"; done >"$work/$road.err"
    awk -v corpus="$corpus" -v road="$road" '
      /^files:/ {files += $2} /^bytes:/ {bytes += $2} /^seconds:/ {seconds += $2}
      END {printf "%-6s %-9s files: %d  MB: %.1f  seconds: %.1f  files/s: %.1f  MB/s: %.3f  ", corpus, road,
           files, bytes / 1e6, seconds, files / seconds, bytes / 1e6 / seconds}' "$work/$road.out"
    echo "$(grep -c '^\[PARSE WARNING\]' "$work/$road.err" || true) warnings, $(grep 'peak RSS' "$work/$road.err" | sort -t: -k2 -n | tail -1)"
  done
  if diff <(grep -E '^[0-9a-f]{16} ' "$work/warm.out") <(grep -E '^[0-9a-f]{16} ' "$work/reference.out") >/dev/null &&
     diff <(grep -v 'peak RSS' "$work/warm.err") <(grep -v 'peak RSS' "$work/reference.err") >/dev/null; then
    echo "$corpus: trees and warnings the same on both roads"
  else
    echo "$corpus: trees or warnings DIFFER between the roads" >&2
    status=1
  fi
  # The files that warn, with their first warning line.
  { grep '^\[PARSE WARNING\]' "$work/reference.err" || true; } | sed -E 's/^\[PARSE WARNING\] ([^:]+):([0-9]+):.*/\1:\2/' |
    sed "s|$work/[a-z]*/usr/share/[^/]*/src/||" | awk -F: '!seen[$1]++ {print "  warns: " $0}'
  rm -f "$work"/slice.*
done
exit $status
