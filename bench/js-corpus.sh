#!/usr/bin/env bash
# Parses the JavaScript of a few real npm packages, at pinned versions, with the
# JavaScript grammar on the scan's road and on the reference road, and prints bytes,
# seconds, MB/s, warnings and peak memory (also per MB of source) per package and road,
# then whether both roads give the same trees and warnings. Two sets: the lib/ of a few
# large packages, and every .js, .cjs and .mjs file of the npm packages that
# bench/findings-corpus.sh scans. Every package must parse without a warning.
#
# With BASE=REV (a commit, say the one a grammar change starts from) it also parses each
# package with the bench built from REV (in BUILD_DIR/base-REV, kept for the next run),
# prints its figures beside the others, and compares, on both roads, the tree of every
# file that REV parsed without a warning: a grammar change must leave those trees alone.
# Needs the npm registry; builds js_corpus_bench when it is missing.
#
# Usage: [BASE=REV] bench/js-corpus.sh [BUILD_DIR]      (default: build)
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
packages=(mongodb@7.8.0 mongoose@9.12.1 bson@7.3.4 express@5.3.0 parse-server@9.10.0)
# The findings corpus's npm packages, read from its script, each parsed whole.
eval "$(sed -n '/^npm_corpora=(/,/)/p' "$here/bench/findings-corpus.sh")"
corpora=()
for spec in "${packages[@]}"; do corpora+=("$spec lib"); done
for spec in "${npm_corpora[@]}"; do corpora+=("$spec whole"); done

[ -x "$build/bench/js_corpus_bench" ] || ninja -C "$build" -j6 js_corpus_bench >/dev/null
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

[ -x /usr/bin/time ] || apt-get install -y -qq --no-install-recommends time >/dev/null

# The base's bench, from a copy of its sources (the pinned third-party sources shared).
benches=(new)
declare -A binary=([new]="$build/bench/js_corpus_bench")
if [ -n "${BASE:-}" ]; then
  rev=$(git -C "$here" rev-parse --short "$BASE")
  base="$build/base-$rev"
  if [ ! -x "$base/build/bench/js_corpus_bench" ]; then
    rm -rf "$base/src"
    mkdir -p "$base/src"
    git -C "$here" archive "$rev" | tar -x -C "$base/src"
    ln -s "$here/third_party" "$base/src/third_party"
    cmake -S "$base/src" -B "$base/build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
    ninja -C "$base/build" -j6 js_corpus_bench >/dev/null
  fi
  benches=(base new)
  binary[base]="$base/build/bench/js_corpus_bench"
fi

status=0
for corpus in "${corpora[@]}"; do
  spec=${corpus% *} scope=${corpus#* }
  dir="$tmp/$scope/${spec%@*}"
  mkdir -p "$dir"
  (cd "$dir" && npm pack --silent "$spec" >/dev/null && tar xzf ./*.tgz)
  # The packages' own sources: lib/ where there is one, else the whole package.
  src="$dir/package"
  [ "$scope" = lib ] && [ -d "$src/lib" ] && src="$src/lib"
  [ "$scope" = whole ] && spec="$spec (all)"
  # The scan's road, then the reference road (full LL, prediction cache emptied per file).
  for bench in "${benches[@]}"; do
    for road in warm reference; do
      flag=""
      [ "$road" = reference ] && flag=--reference
      out="$tmp/$bench.$road"
      /usr/bin/time -f "peak RSS: %M KiB" "${binary[$bench]}" --trees $flag "$src" >"$out.out" 2>"$out.err"
      bytes=$(grep -E '^bytes:' "$out.out" | grep -oE '[0-9]+' | head -n 1)
      peak=$(grep 'peak RSS' "$out.err" | grep -oE '[0-9]+' | head -n 1)
      files=$({ grep '^\[PARSE WARNING\]' "$out.err" || true; } | sed -E 's/^\[PARSE WARNING\] ([^:]+):.*/\1/' |
              sort -u | tee "$out.warned" | wc -l)
      label=$road
      [ ${#benches[@]} -gt 1 ] && label="$bench $road"
      printf '%-32s %-14s %s%s warnings in %s files, %s, %.0f MiB per MB\n' "$spec" "$label" \
        "$(grep -E '^(bytes|seconds|MB/s):' "$out.out" | tr '\n' ' ')" \
        "$(grep -c '^\[PARSE WARNING\]' "$out.err" || true)" "$files" "$(grep 'peak RSS' "$out.err")" \
        "$(echo "$peak / 1024 / ($bytes / 1000000)" | bc -l)"
    done
  done
  # How near any file came to the per-file budget of prediction work.
  for bench in "${benches[@]}"; do
    label=""
    [ ${#benches[@]} -gt 1 ] && label="$bench "
    grep -E '^(prediction|full-context)' "$tmp/$bench.reference.out" | sed "s|$tmp/||g; s|^|$label|"
  done
  if ! diff <(grep -E '^[0-9a-f]{16} ' "$tmp/new.warm.out") <(grep -E '^[0-9a-f]{16} ' "$tmp/new.reference.out") >/dev/null ||
     ! diff <(grep -v 'peak RSS' "$tmp/new.warm.err") <(grep -v 'peak RSS' "$tmp/new.reference.err") >/dev/null; then
    echo "$spec: trees or warnings DIFFER between the roads" >&2
    status=1
  fi
  # The files that warn, with their first warning line.
  { grep '^\[PARSE WARNING\]' "$tmp/new.reference.err" || true; } |
    sed -E "s/^\[PARSE WARNING\] ([^:]+):([0-9]+):.*/\1:\2/; s|$dir/package/||" | awk -F: '!seen[$1]++ {print "  warns: " $0}'
  if grep -q '^\[PARSE WARNING\]' "$tmp/new.warm.err" "$tmp/new.reference.err"; then
    echo "$spec: warnings where none are expected" >&2
    status=1
  fi
  if [ -n "${BASE:-}" ]; then
    for road in warm reference; do
      # Hash and path of each file the base parsed without a warning, then the same files now.
      grep -E '^[0-9a-f]{16} ' "$tmp/base.$road.out" |
        awk -v list="$tmp/base.$road.warned" 'BEGIN {while ((getline path < list) > 0) warned[path] = 1}
                                              !($2 in warned)' | sort -k2 >"$tmp/clean.$road"
      grep -E '^[0-9a-f]{16} ' "$tmp/new.$road.out" | sort -k2 | join -1 2 -2 2 -o 2.1,2.2 "$tmp/clean.$road" - \
        >"$tmp/now.$road"
      if diff "$tmp/clean.$road" "$tmp/now.$road" >/dev/null; then
        echo "$spec $road: the trees of the $(wc -l <"$tmp/clean.$road") files $rev parsed without a warning are the same"
      else
        echo "$spec $road: trees CHANGED of files $rev parsed without a warning:" >&2
        diff "$tmp/clean.$road" "$tmp/now.$road" | grep '^[<>]' | sed "s|$dir/package/||" >&2 || true
        status=1
      fi
    done
  fi
done
[ $status -eq 0 ] && echo "trees and warnings: the same on both roads, and no warning"
exit $status
