#!/usr/bin/env bash
# The event stream (--emit-events) and the novelty detector (--cortex, --cortex-policy)
# on a large generated project, structural embedder: wall seconds, lines and bytes
# written, peak memory. Two roads:
#  - the real binary on a generated Python and a Go project (its statement events come
#    from the Python and Go extractors);
#  - event_passes_bench, the same passes over events from a stand-in extractor of the
#    same size, which measures the passes alone.
# A language's events are all held until its first line is printed, so peak memory
# grows with the project. Each binary run shows its seconds over the plain scan of the
# same project.
#
#   bench/event-stream.sh [FILES] [STATEMENTS] [GO_FILES] [GO_STATEMENTS]
#
# Defaults: 2000 Python files of 100 statements; 300 Go files of 30 statements. The Go
# grammar parses about 0.03 MB/s per thread, so the Go project is kept modest.
#
# BUILD_DIR names the build tree (default: build).
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$here/build}
files=${1:-2000}
statements=${2:-100}
goFiles=${3:-300}
goStatements=${4:-30}
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$here" -B "$build" -G Ninja >/dev/null
fi
ninja -C "$build" -j6 tolvane-check event_passes_bench >/dev/null
[ -x /usr/bin/time ] || apt-get install -y -qq --no-install-recommends time >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# One run: its figures on one line; standard output counted, not kept. The seconds over
# the plain scan are shown once `base` holds that scan's wall time.
base=""
measure() {
  local name=$1
  shift
  /usr/bin/time -f '%e %M' -o "$work/time" "$@" 2>"$work/err" | wc -lc >"$work/count" || true
  read -r wall peak < <(tail -n 1 "$work/time")
  read -r lines bytes <"$work/count"
  local over=""
  [ -n "$base" ] && over=$(awk -v a="$wall" -v b="$base" 'BEGIN { printf "%+.2f s", a - b }')
  printf '%-28s wall %7.2f s %10s  peak %6d MiB  lines %9d  bytes %11d\n' "$name" "$wall" "$over" "$((peak / 1024))" \
    "$lines" "$bytes"
  last=$wall
}

mkdir -p "$work/py" "$work/go"
echo pymongo >"$work/py/requirements.txt"
printf 'module example.com/bench\n\ngo 1.21\n' >"$work/go/go.mod"
for ((f = 0; f < files; f++)); do
  dir="pkg$((f % 50))"
  mkdir -p "$work/py/$dir"
  {
    echo "import pymongo"
    echo "client = pymongo.MongoClient()"
    echo "coll = client.shop.orders"
    for ((s = 3; s <= statements; s++)); do echo "value_$s = coll.find_one({\"k\": $s})"; done
  } >"$work/py/$dir/module$f.py"
done
for ((f = 0; f < goFiles; f++)); do
  dir="pkg$((f % 50))"
  mkdir -p "$work/go/$dir"
  {
    echo "package $dir"
    echo 'import "go.mongodb.org/mongo-driver/mongo"'
    echo "func F$f(coll *mongo.Collection) {"
    for ((s = 4; s < goStatements; s++)); do echo "  v$s := coll.FindOne(nil, $s)"; echo "  _ = v$s"; done
    echo "}"
  } >"$work/go/$dir/module$f.go"
done
echo "generated: Python $files files of about $statements statements ($(du -sh "$work/py" | cut -f1))," \
  "Go $goFiles files of about $goStatements statements ($(du -sh "$work/go" | cut -f1))"

for lang in py go; do
  cd "$work/$lang"
  base=""
  measure "binary $lang scan only" "$build/tolvane-check"
  base=$last
  measure "binary $lang --emit-events" "$build/tolvane-check" --emit-events
  measure "binary $lang --cortex" "$build/tolvane-check" --cortex --cortex-field ""
  measure "binary $lang --cortex-policy" "$build/tolvane-check" --cortex --cortex-policy --cortex-field ""
done
cd "$work"
base=""
measure "passes --emit-events" "$build/bench/event_passes_bench" emit "$files" "$statements"
measure "passes --cortex" "$build/bench/event_passes_bench" cortex "$files" "$statements"
measure "passes --cortex-policy" "$build/bench/event_passes_bench" policy "$files" "$statements"
