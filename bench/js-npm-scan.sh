#!/usr/bin/env bash
# Scans real npm packages that use the MongoDB Node.js driver or Mongoose, fetched once with
# `npm pack` at pinned versions (see bench/corpora.sh), each as a project of its own with the
# built-in packs.
# Prints per package: files, MB, seconds, files/s, MB/s, findings and parse warnings.
#
#   bench/js-npm-scan.sh [name@version ...]
#
# BUILD_DIR names the build tree (default: build).
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$here/build}
packages=("$@")
if [ ${#packages[@]} -eq 0 ]; then
  packages=(migrate-mongo@14.0.7 connect-mongodb-session@5.0.0 mongoose-paginate-v2@1.9.5 mongoose@9.13.6 mongodb@7.8.0)
fi

if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$here" -B "$build" -G Ninja >/dev/null
fi
ninja -C "$build" -j6 tolvane-check >/dev/null

# shellcheck source=bench/corpora.sh
source "$here/bench/corpora.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

printf '%-32s %6s %7s %8s %9s %7s %9s %9s\n' package files MB seconds files/s MB/s findings warnings
for package in "${packages[@]}"; do
  dir="$work/${package//[@\/]/_}"
  mkdir -p "$dir"
  project=$(fetch_npm "$package")
  files=$(find "$project" -type f \( -name '*.js' -o -name '*.cjs' -o -name '*.mjs' -o -name '*.javascript' \) | wc -l)
  bytes=$(find "$project" -type f \( -name '*.js' -o -name '*.cjs' -o -name '*.mjs' -o -name '*.javascript' \) -print0 |
    xargs -0 cat | wc -c)
  start=$(date +%s.%N)
  (cd "$project" && "$build/tolvane-check" >/dev/null 2>"$dir/err") || true
  end=$(date +%s.%N)
  seconds=$(echo "$end - $start" | bc -l)
  findings=$(tail -n 1 "$dir/err" | sed -n 's/^\([0-9]*\) violation(s)$/\1/p')
  warnings=$(grep -c '^\[PARSE WARNING\]' "$dir/err" || true)
  awk -v p="$package" -v f="$files" -v b="$bytes" -v s="$seconds" -v n="${findings:-?}" -v w="$warnings" 'BEGIN {
    mb = b / 1048576; printf "%-32s %6d %7.2f %8.2f %9.1f %7.2f %9s %9d\n", p, f, mb, s, f / s, mb / s, n, w }'
done
