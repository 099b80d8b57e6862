#!/usr/bin/env bash
# Parses the JDK's own sources with the Java grammar the way the scan parses a file, on the
# scan's road and on the reference road, and prints seconds, MB/s, warnings and peak memory
# of each (every tree is kept, as the scan keeps them), then whether both give the same
# trees and warnings.
#
#   bench/java-corpus.sh [src.zip] [module...]     default: the JDK 17 src.zip, java.base
#
# BUILD_DIR names the build tree (default: build). Without a src.zip it takes the installed
# openjdk-17-source's, or else the pinned package's (bench/corpora.sh).
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$here/build}

zip=""
if [ $# -gt 0 ] && [[ "$1" == *.zip ]]; then
  zip=$1
  shift
fi
modules=("$@")
[ ${#modules[@]} -gt 0 ] || modules=(java.base)

# shellcheck source=bench/corpora.sh
source "$here/bench/corpora.sh"
[ -n "$zip" ] || zip=$(jdk_src_zip)
[ -f "$zip" ] || { echo "no JDK src.zip found" >&2; exit 2; }
command -v unzip >/dev/null || apt-get install -y -qq --no-install-recommends unzip >/dev/null
[ -x /usr/bin/time ] || apt-get install -y -qq --no-install-recommends time >/dev/null

if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$here" -B "$build" -G Ninja >/dev/null
fi
ninja -C "$build" -j6 java_corpus >/dev/null

sources=$(mktemp -d)
trap 'rm -rf "$sources"' EXIT
patterns=()
for module in "${modules[@]}"; do patterns+=("$module/*"); done
unzip -q "$zip" "${patterns[@]}" -d "$sources"

echo "corpus: $zip (${modules[*]})"
# The scan's road, then the reference road (full LL, prediction cache emptied per file):
# figures of both, and whether trees and warnings are the same.
for road in warm reference; do
  flag=""
  [ "$road" = reference ] && flag=--reference
  /usr/bin/time -f "peak RSS: %M KiB" "$build/bench/java_corpus" --trees $flag "$sources" \
    >"$sources/$road.out" 2>"$sources/$road.err"
  echo "$road road: $(grep -E '^(seconds|MB/s):' "$sources/$road.out" | tr '\n' ' ')$(grep -c '^\[PARSE WARNING\]' "$sources/$road.err") warnings, $(grep 'peak RSS' "$sources/$road.err")"
done
# How near any file came to the per-file budget of prediction work (the same on both roads).
grep '^prediction' "$sources/reference.out"
if diff <(grep -E '^[0-9a-f]{16} ' "$sources/warm.out") <(grep -E '^[0-9a-f]{16} ' "$sources/reference.out") >/dev/null &&
   diff <(grep -v 'peak RSS' "$sources/warm.err") <(grep -v 'peak RSS' "$sources/reference.err") >/dev/null; then
  echo "trees and warnings: the same on both roads"
else
  echo "trees and warnings: DIFFERENT" >&2
  exit 1
fi
