#!/usr/bin/env bash
# Scans the src/ tree of the npm package mongodb@7.8.0 (the driver's own TypeScript sources)
# as a project with the built-in rules, and prints files, bytes, files/s, MB/s, the number of
# findings and the exit code, with wall and CPU seconds and peak memory: once as shipped, and
# once with an import of the driver package put first in every file, so that every rule on a
# driver type parses every file and runs the cold path on it.
#
#   bench/ts-scan.sh [package@version]     default: mongodb@7.8.0
#
# BUILD_DIR names the build tree (default: build). The package is fetched once with `npm pack`
# (see bench/corpora.sh) and copied; it is a corpus, never a dependency.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$here/build}
package=${1:-mongodb@7.8.0}

if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$here" -B "$build" -G Ninja >/dev/null
fi
ninja -C "$build" -j6 tolvane-check >/dev/null

# shellcheck source=bench/corpora.sh
source "$here/bench/corpora.sh"
ensure_time
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
ts_src_project "$package" "$work/project"

files=$(find "$work/project/src" -name '*.ts' | wc -l)
bytes=$(find "$work/project/src" -name '*.ts' -print0 | xargs -0 cat | wc -c)
printf '%s: %d files, %d bytes\n' "$package" "$files" "$bytes"

# One scan of the project, its figures on one line.
scan() {
  local name=$1 status=0
  (cd "$work/project" &&
    /usr/bin/time -f '%e %U %M' -o "$work/time" "$build/tolvane-check" >"$work/out" 2>"$work/err") || status=$?
  local wall user peak findings
  read -r wall user peak < <(tail -n 1 "$work/time")
  findings=$(grep -o '^[0-9]* violation(s)' "$work/err" | tail -n 1 | grep -o '^[0-9]*' || true)
  printf '%-9s findings %4s (exit %3s)  wall %6.2f s  cpu %6.2f s  peak %5d MiB  %6.1f files/s  %5.2f MB/s\n' \
    "$name" "${findings:-0}" "$status" "$wall" "$user" "$((peak / 1024))" \
    "$(echo "$files / $wall" | bc -l)" "$(echo "$bytes / 1000000 / $wall" | bc -l)"
}

scan shipped
find "$work/project/src" -name '*.ts' -print0 | xargs -0 sed -i "1i import { MongoClient } from 'mongodb';"
scan imports
