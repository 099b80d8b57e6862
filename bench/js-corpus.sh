#!/usr/bin/env bash
# Parses the JavaScript of a few real npm packages, at pinned versions, with the
# JavaScript grammar on the scan's road and on the reference road, and prints bytes,
# seconds, MB/s, warnings and peak memory (also per MB of source) per package and road,
# then whether both roads give the same trees and warnings.
# Needs the npm registry; builds js_corpus_bench when it is missing.
#
# Usage: bench/js-corpus.sh [BUILD_DIR]      (default: build)
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
packages=(mongodb@7.8.0 mongoose@9.12.1 bson@7.3.4 express@5.3.0)

[ -x "$build/bench/js_corpus_bench" ] || ninja -C "$build" -j6 js_corpus_bench >/dev/null
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

[ -x /usr/bin/time ] || apt-get install -y -qq --no-install-recommends time >/dev/null
status=0
for spec in "${packages[@]}"; do
  dir="$tmp/${spec%@*}"
  mkdir -p "$dir"
  (cd "$dir" && npm pack --silent "$spec" >/dev/null && tar xzf ./*.tgz)
  # The packages' own sources: lib/ where there is one, else the whole package.
  src="$dir/package/lib"
  [ -d "$src" ] || src="$dir/package"
  # The scan's road, then the reference road (full LL, prediction cache emptied per file).
  for road in warm reference; do
    flag=""
    [ "$road" = reference ] && flag=--reference
    /usr/bin/time -f "peak RSS: %M KiB" "$build/bench/js_corpus_bench" --trees $flag "$src" \
      >"$tmp/$road.out" 2>"$tmp/$road.err"
    bytes=$(grep -E '^bytes:' "$tmp/$road.out" | grep -oE '[0-9]+' | head -n 1)
    peak=$(grep 'peak RSS' "$tmp/$road.err" | grep -oE '[0-9]+' | head -n 1)
    printf '%-18s %-9s %s%s warnings, %s, %.0f MiB per MB\n' "$spec" "$road" \
      "$(grep -E '^(bytes|seconds|MB/s):' "$tmp/$road.out" | tr '\n' ' ')" \
      "$(grep -c '^\[PARSE WARNING\]' "$tmp/$road.err" || true)" "$(grep 'peak RSS' "$tmp/$road.err")" \
      "$(echo "$peak / 1024 / ($bytes / 1000000)" | bc -l)"
  done
  # How near any file came to the per-file budget of prediction work.
  grep -E '^(prediction|full-context)' "$tmp/reference.out" | sed "s|$tmp/||g"
  if ! diff <(grep -E '^[0-9a-f]{16} ' "$tmp/warm.out") <(grep -E '^[0-9a-f]{16} ' "$tmp/reference.out") >/dev/null ||
     ! diff <(grep -v 'peak RSS' "$tmp/warm.err") <(grep -v 'peak RSS' "$tmp/reference.err") >/dev/null; then
    echo "$spec: trees or warnings DIFFER between the roads" >&2
    status=1
  fi
done
[ $status -eq 0 ] && echo "trees and warnings: the same on both roads"
exit $status
