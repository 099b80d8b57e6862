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
# A third corpus, minio, is two pinned Debian packages whose imports use a major-version
# path (github.com/minio/minio-go/v7, package minio; github.com/minio/madmin-go/v2).
#
# BUILD_DIR names the build tree (default: build). JOBS=N parses each corpus in N slices side
# by side (each slice with caches of its own) and adds their seconds up.
#
# Tree identity against an earlier grammar: BASE=<commit> builds that commit's bench in
# BASE_BUILD_DIR (default: a folder under /tmp named after the commit; kept for the next
# run), or BASE_BENCH names such a bench binary. Each road then also runs the earlier bench,
# prints its figures, and compares the trees of the files that parsed without a warning
# with it: any difference is listed and fails the script.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$here/build}
jobs=${JOBS:-1}
corpora=("$@")
[ ${#corpora[@]} -gt 0 ] || corpora=(std driver)

base_bench=${BASE_BENCH:-}
if [ -z "$base_bench" ] && [ -n "${BASE:-}" ]; then
  commit=$(git -C "$here" rev-parse --verify "$BASE^{commit}")
  base_dir=${BASE_BUILD_DIR:-/tmp/tolvane-go-base-${commit:0:12}}
  if [ ! -x "$base_dir/build/bench/go_corpus_bench" ]; then
    echo "building the bench of $commit in $base_dir" >&2
    rm -rf "$base_dir/src"
    mkdir -p "$base_dir/src"
    git -C "$here" archive "$commit" | tar -x -C "$base_dir/src"
    ln -s "$here/third_party" "$base_dir/src/third_party"
    cmake -S "$base_dir/src" -B "$base_dir/build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
    ninja -C "$base_dir/build" -j6 go_corpus_bench >/dev/null
  fi
  base_bench=$base_dir/build/bench/go_corpus_bench
fi

[ -x /usr/bin/time ] || apt-get install -y -qq --no-install-recommends time >/dev/null
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
ninja -C "$build" -j6 go_corpus_bench >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"
packages=(golang-1.19-src=1.19.8-2 golang-mongodb-mongo-driver-dev=1.8.4+ds1-3)
case " ${corpora[*]} " in
  *" minio "*) packages+=(golang-github-minio-minio-go-v7-dev=7.0.46-1 golang-github-minio-madmin-go-dev=2.0.7-2) ;;
esac
(cd "$work" && apt-get download -qq "${packages[@]}" 2>/dev/null ||
   { apt-get update -qq && apt-get download -qq "${packages[@]}"; })
dpkg-deb -x "$work"/golang-1.19-src_*.deb "$work/std"
dpkg-deb -x "$work"/golang-mongodb-mongo-driver-dev_*.deb "$work/driver"
for deb in "$work"/golang-github-minio-*.deb; do
  [ -f "$deb" ] && dpkg-deb -x "$deb" "$work/minio"
done

status=0
for corpus in "${corpora[@]}"; do
  case $corpus in
    std) find "$work/std/usr/share/go-1.19/src" -name '*.go' -not -path '*/testdata/*' | sort >"$work/files" ;;
    driver) find "$work/driver/usr/share/gocode/src" -name '*.go' | sort >"$work/files" ;;
    minio) find "$work/minio/usr/share/gocode/src" -name '*.go' | sort >"$work/files" ;;
    *) echo "unknown corpus: $corpus" >&2; exit 2 ;;
  esac
  split -n "l/$jobs" -d "$work/files" "$work/slice."
  slices=("$work"/slice.*)
  benches=(this)
  [ -n "$base_bench" ] && benches+=(base)
  for road in reference warm; do
    flag=""
    [ "$road" = reference ] && flag=--reference
    for which in "${benches[@]}"; do
      binary=$build/bench/go_corpus_bench
      [ "$which" = base ] && binary=$base_bench
      run=$road
      [ "$which" = base ] && run=$road.base
      for slice in "${slices[@]}"; do
        /usr/bin/time -f "peak RSS: %M KiB" "$binary" --trees $flag $(cat "$slice") \
          >"$slice.$run.out" 2>"$slice.$run.err" &
      done
      wait
      for slice in "${slices[@]}"; do cat "$slice.$run.out"; done >"$work/$run.out"
      for slice in "${slices[@]}"; do cat "$slice.$run.err"; done >"$work/$run.err"
      label=$road
      [ "$which" = base ] && label="$road (base)"
      awk -v corpus="$corpus" -v road="$label" '
        /^files:/ {files += $2} /^bytes:/ {bytes += $2} /^seconds:/ {seconds += $2}
        END {printf "%-6s %-16s files: %d  MB: %.1f  seconds: %.1f  files/s: %.1f  MB/s: %.3f  ", corpus, road,
             files, bytes / 1e6, seconds, files / seconds, bytes / 1e6 / seconds}' "$work/$run.out"
      echo "$(grep -c '^\[PARSE WARNING\]' "$work/$run.err" || true) warnings, $(grep 'peak RSS' "$work/$run.err" | sort -t: -k2 -n | tail -1)"
    done
    if [ -n "$base_bench" ]; then
      # The files the earlier grammar parsed without a warning on this road must keep their trees.
      awk -v corpus="$corpus" -v road="$road" '
        FNR == 1 {part++}
        part == 1 && /^\[PARSE WARNING\] / {
          path = substr($0, 17); sub(/:[0-9]+:[0-9]+ .*/, "", path); sub(/^\.\//, "", path); warned[path] = 1; next }
        part == 2 && length($1) == 16 && $1 ~ /^[0-9a-f]+$/ {before[$2] = $1; next}
        part == 3 && length($1) == 16 && $1 ~ /^[0-9a-f]+$/ {after[$2] = $1}
        END {
          clean = 0; changed = 0
          for (file in before) {
            skip = 0
            for (w in warned) if (file == w || substr(file, length(file) - length(w)) == "/" w) skip = 1
            if (skip) continue
            clean++
            if (after[file] != before[file]) { changed++; if (changed <= 20) print "  tree changed: " file }
          }
          printf "%s %s: %d files parsed without a warning before, %d trees changed\n", corpus, road, clean, changed
          exit changed > 0
        }' "$work/$road.base.err" "$work/$road.base.out" "$work/$road.out" || status=1
    fi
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
