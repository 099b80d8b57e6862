#!/usr/bin/env bash
# Parses the JavaScript of a few real npm packages, at pinned versions, with the
# JavaScript grammar and prints files, syntax errors and seconds per package.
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

for spec in "${packages[@]}"; do
  dir="$tmp/${spec%@*}"
  mkdir -p "$dir"
  (cd "$dir" && npm pack --silent "$spec" >/dev/null && tar xzf ./*.tgz)
  # The packages' own sources: lib/ where there is one, else the whole package.
  src="$dir/package/lib"
  [ -d "$src" ] || src="$dir/package"
  printf '%-18s ' "$spec"
  "$build/bench/js_corpus_bench" "$src" 2>"$tmp/${spec%@*}.warnings"
  if [ -s "$tmp/${spec%@*}.warnings" ]; then
    head -n 20 "$tmp/${spec%@*}.warnings" | sed 's|'"$tmp"'/||' >&2
  fi
done
