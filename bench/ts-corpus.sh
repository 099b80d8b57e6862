#!/usr/bin/env bash
# Scans real npm packages, at pinned versions, whose TypeScript sources use the driver, each
# as a project with the built-in rules, and prints each package's findings and exit code.
# The packages are fetched with `npm pack` into a temporary directory: corpora, never
# dependencies. Expected today: the casbin watcher's change stream, nothing in the Auth.js
# adapter (plain CRUD).
#
#   bench/ts-corpus.sh [package@version...]
#
# BUILD_DIR names the build tree (default: build).
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$here/build}
packages=("$@")
[ ${#packages[@]} -gt 0 ] || packages=(@casbin/mongo-changestream-watcher@1.3.0 @auth/mongodb-adapter@3.11.3)

if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$here" -B "$build" -G Ninja >/dev/null
fi
ninja -C "$build" -j6 tolvane-check >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for package in "${packages[@]}"; do
  dir="$work/$(echo "$package" | tr '/@' '__')"
  mkdir -p "$dir"
  (cd "$dir" && npm pack --silent "$package" >/dev/null && tar -xzf ./*.tgz)
  files=$(find "$dir/package" -name '*.ts' ! -name '*.d.ts' | wc -l)
  status=0
  (cd "$dir/package" && "$build/tolvane-check" >"$dir/out" 2>"$dir/err") || status=$?
  echo "== $package: $files .ts files, exit $status"
  cat "$dir/err"
done
