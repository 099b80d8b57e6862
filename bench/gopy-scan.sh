#!/usr/bin/env bash
# Scans the MongoDB drivers' own sources as projects with the built-in rules: the Go driver
# of Debian's golang-mongodb-mongo-driver-dev as a Go module, and PyMongo (with bson and
# gridfs) and Motor of python3-pymongo and python3-motor as Python projects, all pinned.
# For each it prints files, MB, wall and CPU seconds, files/s, peak memory, the number of
# findings, the number of warning lines, whether the scan failed, and the exit code; then
# the same with --vsa --emit-events, which read every file's events and calls as well.
#
#   bench/gopy-scan.sh [go|pymongo|motor]...     default: all three
#
# BUILD_DIR names the build tree (default: build). The packages are corpora, never
# dependencies: fetched once with apt-get download (see bench/corpora.sh).
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$here/build}
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(go pymongo motor)

# shellcheck source=bench/corpora.sh
source "$here/bench/corpora.sh"
ensure_time
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
ninja -C "$build" -j6 tolvane-check >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"
go_driver_project "$work/go"
dist=$(python_drivers_dist)
mkdir -p "$work/pymongo" "$work/motor"
cp -r "$dist/pymongo" "$dist/bson" "$dist/gridfs" "$work/pymongo/"
cp -r "$dist/motor" "$work/motor/"
printf 'pymongo==3.11.0\n' >"$work/pymongo/requirements.txt"
printf 'motor==2.3.0\npymongo==3.11.0\n' >"$work/motor/requirements.txt"

for target in "${targets[@]}"; do
  case $target in
    go) ext=go ;;
    pymongo | motor) ext=py ;;
    *) echo "unknown target: $target" >&2; exit 2 ;;
  esac
  dir="$work/$target"
  files=$(find "$dir" -name "*.$ext" | wc -l)
  bytes=$(find "$dir" -name "*.$ext" -print0 | xargs -0 cat | wc -c)
  for mode in plain passes; do
    args=()
    [ "$mode" = passes ] && args=(--vsa --emit-events)
    set +e
    (cd "$dir" && /usr/bin/time -f "%e %U %S %M" -o "$work/time" "$build/tolvane-check" "${args[@]}" \
       >"$work/out" 2>"$work/err")
    code=$?
    set -e
    read -r wall user sys peak < <(tail -1 "$work/time")
    findings=$(grep -c ' \[[0-9]*:[0-9]* \.\. [0-9]*:[0-9]*\] ' "$work/err" || true)
    warnings=$(grep -c -E '^(\[PARSE WARNING\] |extraction failed in |cannot read |malformed UTF-8 )' "$work/err" || true)
    failed=no
    grep -q '^scan failed' "$work/err" && failed=yes
    awk -v t="$target" -v m="$mode" -v f="$files" -v b="$bytes" -v w="$wall" -v u="$user" -v s="$sys" -v p="$peak" \
        -v n="$findings" -v wn="$warnings" -v sf="$failed" -v c="$code" -v o="$(wc -l <"$work/out")" '
      BEGIN {printf "%-8s %-6s files: %d  MB: %.2f  wall: %.2f s  cpu: %.2f s  files/s: %.0f  peak: %d MiB  " \
                    "findings: %d  warnings: %d  stdout lines: %d  scan failed: %s  exit: %d\n",
                    t, m, f, b / 1e6, w, u + s, f / (w > 0 ? w : 0.01), p / 1024, n, wn, o, sf, c}'
    [ "$failed" = yes ] && sed -n '/^scan failed/p' "$work/err"
  done
done
