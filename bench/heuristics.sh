#!/usr/bin/env bash
# Times the heuristic pass (--vsa, with and without --prd) and the learn pass with empty
# input (--learn </dev/null) over the plain scan, on a generated C#, Python and Go
# project. Prints, for each run, wall seconds, the seconds over the plain scan, peak
# memory, the lines and bytes written on standard output and standard error, and the
# calls observed (counted with thresholds that make every call print a line). The atom
# cache keeps one 4,000-byte vector per distinct text, so the generated calls carry many
# distinct argument texts.
#
#   bench/heuristics.sh [FILES] [CALLS_PER_FILE] [GO_FILES]
#
# Defaults: 2000 files of 40 calls for C# and Python; 300 Go files of the same calls. The
# Go grammar parses about 0.03 MB/s per thread, so the Go project is kept modest.
#
# BUILD_DIR names the build tree (default: build).
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$here/build}
files=${1:-2000}
calls=${2:-40}
goFiles=${3:-300}

if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$here" -B "$build" -G Ninja >/dev/null
fi
ninja -C "$build" -j6 tolvane-check >/dev/null
[ -x /usr/bin/time ] || apt-get install -y -qq --no-install-recommends time >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# C#: collections, cursors and sessions called with varied arguments.
mkdir -p "$work/dotnet"
echo '<Project Sdk="Microsoft.NET.Sdk"></Project>' > "$work/dotnet/Shop.csproj"
awk -v files="$files" -v calls="$calls" -v dir="$work/dotnet" 'BEGIN {
  split("Find InsertOne UpdateOne DeleteMany Aggregate Watch CountDocuments ReplaceOne", members, " ")
  for (f = 0; f < files; f++) {
    out = sprintf("%s/Repo%04d.cs", dir, f)
    print "using MongoDB.Driver;\n\nnamespace Shop\n{\n    public class Repo" f "\n    {\n        public void Run(IMongoDatabase db)\n        {" > out
    print "            var orders" f " = db.GetCollection<BsonDocument>(\"orders" f "\");" > out
    for (c = 0; c < calls; c++) {
      m = members[(f + c) % 8 + 1]
      printf "            orders%d.%s(Builders<BsonDocument>.Filter.Eq(\"k%d\", %d));\n", f, m, c, f * calls + c > out
    }
    print "        }\n    }\n}" > out
    close(out)
  }
}'

# Python: the same shape.
mkdir -p "$work/python"
echo 'pymongo' > "$work/python/requirements.txt"
awk -v files="$files" -v calls="$calls" -v dir="$work/python" 'BEGIN {
  split("find insert_one update_one delete_many aggregate watch count_documents replace_one", members, " ")
  for (f = 0; f < files; f++) {
    out = sprintf("%s/repo%04d.py", dir, f)
    print "from pymongo import MongoClient\n\nclient = MongoClient(\"mongodb://localhost\")\norders = client.shop.orders" f > out
    for (c = 0; c < calls; c++) {
      printf "orders.%s({\"k%d\": %d})\n", members[(f + c) % 8 + 1], c, f * calls + c > out
    }
    close(out)
  }
}'

# Go: a collection from the database, then calls on it with varied arguments.
mkdir -p "$work/go"
printf 'module example.com/shop\n\ngo 1.19\n\nrequire go.mongodb.org/mongo-driver v1.11.4\n' > "$work/go/go.mod"
awk -v files="$goFiles" -v calls="$calls" -v dir="$work/go" 'BEGIN {
  split("Find InsertOne UpdateOne DeleteMany Aggregate Watch CountDocuments ReplaceOne", members, " ")
  for (f = 0; f < files; f++) {
    out = sprintf("%s/repo%04d.go", dir, f)
    print "package shop\n\nimport (\n\t\"context\"\n\n\t\"go.mongodb.org/mongo-driver/bson\"\n\t\"go.mongodb.org/mongo-driver/mongo\"\n)\n" > out
    print "func Run" f "(ctx context.Context, db *mongo.Database) {\n\torders := db.Collection(\"orders" f "\")" > out
    for (c = 0; c < calls; c++) {
      printf "\torders.%s(ctx, bson.M{\"k%d\": %d})\n", members[(f + c) % 8 + 1], c, f * calls + c > out
    }
    print "}" > out
    close(out)
  }
}'

run() {
  local project=$1 name=$2
  shift 2
  (cd "$work/$project" && /usr/bin/time -f '%e %M' -o "$work/time" "$build/tolvane-check" "$@" \
    </dev/null >"$work/out" 2>"$work/err") || true
  read -r wall peak < <(tail -n 1 "$work/time")
  read -r lines bytes < <(cat "$work/out" "$work/err" | wc -lc)
  echo "$wall $peak $lines $bytes"
}

for project in dotnet python go; do
  count=$files
  [ "$project" = go ] && count=$goFiles
  bytes=$(cat "$work/$project"/* | wc -c)
  echo "== $project: $count files, $calls calls each, $((bytes / 1024)) KiB"
  read -r base basePeak baseLines baseBytes < <(run "$project" plain)
  printf '%-26s %7ss %10s %8d KiB peak %8d lines %10d bytes\n' "plain scan" "$base" "" "$basePeak" "$baseLines" \
    "$baseBytes"
  observed=$(cd "$work/$project" && "$build/tolvane-check" --vsa --heuristic-threshold 2 --surprise-threshold 2 \
    </dev/null 2>/dev/null | grep -c '^CURIOSITY' || true)
  for args in "--vsa" "--vsa --prd" "--learn" "--learn --prd"; do
    # shellcheck disable=SC2086
    read -r wall peak lines bytes < <(run "$project" x $args)
    over=$(awk -v a="$wall" -v b="$base" 'BEGIN { printf "%+.2f", a - b }')
    printf '%-26s %7ss %9ss %8d KiB peak %8d lines %10d bytes\n' "$args" "$wall" "$over" "$peak" "$lines" "$bytes"
  done
  echo "calls observed: $observed"
done
