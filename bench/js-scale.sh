#!/usr/bin/env bash
# How JavaScript and TypeScript scans grow with the number of files: writes projects of N
# small modules and prints, per language and size, wall and CPU seconds, peak memory and
# findings, then the ratio of the largest size to the smallest.
#
#   bench/js-scale.sh [N...]                 default: 1000 10000
#   bench/js-scale.sh gen js|ts N DIR        only writes the project of N modules into DIR
#
# Every module imports the driver or mongoose. One module in twenty exports a collection or
# a model, which the modules after it import and use; a few uses fire built-in rules (change
# streams, unique indexes, transactions). BUILD_DIR names the build tree (default: build);
# BIN names the binary to run instead of the build's. LANGS picks the languages (default:
# "js ts"). TIMEOUT bounds one scan in seconds (default 900).
set -euo pipefail

# One project of $2 modules of language $1 under $3.
generate() {
  local lang=$1 count=$2 dir=$3
  mkdir -p "$dir"
  echo "{ \"name\": \"scale-$lang\", \"version\": \"1.0.0\", \"dependencies\": { \"mongodb\": \"7.8.0\", \"mongoose\": \"8.9.5\" } }" \
    >"$dir/package.json"
  local ext=$lang
  awk -v lang="$lang" -v n="$count" -v dir="$dir" -v ext="$ext" '
    function folder(i) { return sprintf("%s/pkg%03d", dir, int(i / 100)) }
    function rel(i) { return sprintf("../pkg%03d/mod%05d", int(i / 100), i) }
    BEGIN {
      for (i = 0; i < n; i++) {
        if (i % 100 == 0) system("mkdir -p " folder(i))
        file = sprintf("%s/mod%05d.%s", folder(i), i, ext)
        exporter = (i % 20 == 0)
        driver = exporter ? (i % 40 == 0) : (i % 2 == 0)
        # The exporter this module uses: the last one before it of the same library.
        source = i - ((i - (driver ? 0 : 20)) % 40 + 40) % 40
        if (source >= i) source -= 40
        out = ""
        if (lang == "js") {
          if (driver) out = out "const { MongoClient } = require(\"mongodb\");\n"
          else out = out "const mongoose = require(\"mongoose\");\n"
          if (source >= 0 && !exporter) out = out sprintf("const shared = require(\"%s\");\n", rel(source))
        } else {
          if (driver) out = out "import { MongoClient, Collection } from \"mongodb\";\n"
          else out = out "import mongoose, { Schema } from \"mongoose\";\n"
          if (source >= 0 && !exporter) out = out sprintf("import { shared } from \"%s\";\n", rel(source))
        }
        out = out "\n"
        if (exporter && driver) {
          out = out sprintf("const client = new MongoClient(process.env.URI_%d);\n", i)
          out = out sprintf("const shared = client.db(\"app\").collection(\"items%d\");\n", i)
          out = out "shared.createIndex({ sku: 1 });\n"
          if (i % 200 == 0) out = out "shared.createIndex({ code: 1 }, { unique: true });\n"
          out = out (lang == "js" ? "module.exports = shared;\n" : "export { shared };\n")
        } else if (exporter) {
          out = out sprintf("const schema%d = new mongoose.Schema({ name: String, total: Number });\n", i)
          out = out sprintf("const shared = mongoose.model(\"Model%d\", schema%d);\n", i, i)
          out = out (lang == "js" ? "module.exports = shared;\n" : "export { shared };\n")
        } else {
          fn = sprintf("work%d", i)
          out = out sprintf("%sasync function %s(id%s) {\n", lang == "ts" ? "export " : "", fn, lang == "ts" ? ": string" : "")
          if (driver) {
            out = out sprintf("  const client = new MongoClient(process.env.URI_%d);\n", i)
            out = out sprintf("  const orders = client.db(\"shop\").collection(\"orders%d\");\n", i)
            out = out "  const found = await orders.findOne({ _id: id });\n"
            if (source >= 0) out = out "  await shared.insertOne({ ref: id, found });\n"
            if (i % 50 == 2) out = out "  orders.watch();\n"
            if (i % 50 == 4 && source >= 0) out = out "  shared.watch();\n"
            if (i % 100 == 6) out = out "  const session = client.startSession();\n  session.startTransaction();\n"
          } else {
            out = out "  const conn = mongoose.connection;\n"
            if (source >= 0) out = out "  const rows = await shared.find({ total: { $gt: 1 } }).limit(10).lean();\n"
            if (i % 50 == 3 && source >= 0) out = out "  shared.watch();\n"
            if (i % 100 == 5) out = out "  const session = await mongoose.startSession();\n  session.startTransaction();\n"
            out = out "  return conn;\n"
          }
          out = out "}\n"
          if (lang == "js") out = out sprintf("module.exports = { %s };\n", fn)
        }
        printf "%s", out > file
        close(file)
      }
    }'
}

if [ "${1:-}" = gen ]; then
  generate "$2" "$3" "$4"
  exit 0
fi

here=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$here/build}
if [ -z "${BIN:-}" ]; then
  if [ ! -f "$build/build.ninja" ]; then
    cmake -S "$here" -B "$build" -G Ninja >/dev/null
  fi
  ninja -C "$build" -j6 tolvane-check >/dev/null
fi
bin=${BIN:-$build/tolvane-check}
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(1000 10000)
[ -x /usr/bin/time ] || apt-get install -y -qq --no-install-recommends time >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for lang in ${LANGS:-js ts}; do
  first=""
  for n in "${sizes[@]}"; do
    generate "$lang" "$n" "$work/$lang-$n"
    status=0
    (cd "$work/$lang-$n" &&
      timeout "${TIMEOUT:-900}" /usr/bin/time -f '%e %U %S %M' -o "$work/time" "$bin" >/dev/null 2>"$work/err") ||
      status=$?
    if [ "$status" = 124 ]; then
      printf '%s %6d files: over %s s\n' "$lang" "$n" "${TIMEOUT:-900}"
      rm -rf "${work:?}/$lang-$n"
      continue
    fi
    read -r wall user sys peak < <(tail -n 1 "$work/time")
    findings=$(grep -o '^[0-9]* violation(s)' "$work/err" | tail -n 1 | grep -o '^[0-9]*' || true)
    printf '%s %6d files: wall %7.2f s  cpu %7.2f s  peak %5d MiB  findings %5s (exit %s)\n' \
      "$lang" "$n" "$wall" "$(echo "$user + $sys" | bc -l)" "$((peak / 1024))" "${findings:-0}" "$status"
    if [ -z "$first" ]; then
      first=$wall
      firstN=$n
    else
      printf '%s %d/%d files: wall ratio %.2f\n' "$lang" "$n" "$firstN" "$(echo "$wall / $first" | bc -l)"
    fi
    rm -rf "${work:?}/$lang-$n"
  done
done
