#!/usr/bin/env bash
# Times the scan beside ast-grep (pinned, one ast-grep rule per built-in rule of the tree's
# language, see bench/ast-grep-rules.sh) on real trees, pinned Debian and npm packages:
#   go-driver    the Go driver 1.8.4 (golang-mongodb-mongo-driver-dev) as a Go module
#   npm-drivers  the lib/ folders of the npm packages mongodb and mongoose
#   npm-apps     ten npm packages that use the driver or Mongoose, with both driver libs
#   pymongo16    Debian's pymongo, bson, gridfs and motor, 16 copies
#   java-base    the JDK 17 sources of java.base, each file importing a driver type
#   ts-mongodb   the TypeScript sources (src/) of the npm package mongodb
# Modes:
#   table [TREE...]     per tree our wall, CPU (user + sys) and peak RSS beside ast-grep's,
#                       default threads, median of RUNS (default 3) with both tools in turn;
#                       the ratios (CPU, wall; one thread each: TOLVANE_WORKERS=1 and
#                       ast-grep -j 1, ONE_RUNS pairs, default 1) and MiB of our peak RSS per
#                       MB of source; then our CPU with the default workers against one worker
#   scaling [LANG...]   1,000 against 10,000 small generated files of java, javascript,
#                       typescript, python, go: the time ratio per language (a run of 10,000
#                       is stopped at 15 times the 1,000 run, and at least after 60 s;
#                       SCALE_FILES=N takes N against 10 N)
#   diff [TREE...]      standard error, standard output and exit code of BASE_BIN (default
#                       BUILD/base-tolvane-check) against BIN at TOLVANE_WORKERS 0, 1 and the
#                       default, both binaries at once, one agreement line per tree (java-base
#                       with the rule pack bench/rules/jdk); exits 1 on any difference. The
#                       reference road (0) is slow: 4.5 minutes on go-driver before the speed work
#   all [TREE...]       table, then scaling (the default; about 20 minutes on a busy machine)
#   dir TREE...         only prints each tree's project folder, laying it out first
#
# BIN names the binary (default BUILD/tolvane-check, built first), BUILD_DIR the build tree
# (default: build). The trees are laid out once under CORPUS_CACHE (see bench/corpora.sh).
set -euo pipefail
export LC_ALL=C

here=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$here/build}
# shellcheck source=bench/corpora.sh
source "$here/bench/corpora.sh"

all_trees=(go-driver npm-drivers npm-apps pymongo16 java-base ts-mongodb)
all_languages=(java javascript typescript python go)
npm_apps=(agenda@6.2.6 connect-mongo@6.0.0 connect-mongodb-session@5.0.0 migrate-mongo@14.0.7 mongodb-legacy@6.1.3
          mongoose-paginate-v2@1.9.5 @payloadcms/db-mongodb@3.90.2 @typegoose/typegoose@13.5.0
          @mikro-orm/mongodb@7.2.16 mongodb-memory-server-core@12.1.0)
runs=${RUNS:-3}
one_runs=${ONE_RUNS:-1}
scale_files=${SCALE_FILES:-1000}

mode=all
case ${1:-} in
  table | scaling | diff | all | dir) mode=$1; shift ;;
  -h | --help) awk 'NR > 1 && !/^#/ {exit} NR > 1' "$0"; exit 0 ;;
esac
selected=("$@")
if [ ${#selected[@]} -eq 0 ]; then
  if [ "$mode" = scaling ]; then selected=("${all_languages[@]}"); else selected=("${all_trees[@]}"); fi
fi
for name in "${selected[@]}"; do
  case " ${all_trees[*]} ${all_languages[*]} " in
    *" $name "*) ;;
    *) echo "unknown tree or language: $name (trees: ${all_trees[*]}; languages: ${all_languages[*]})" >&2; exit 2 ;;
  esac
done

if [ -z "${BIN:-}" ] && [ "$mode" != dir ]; then
  if [ ! -f "$build/build.ninja" ]; then
    cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  fi
  ninja -C "$build" -j 8 tolvane-check >/dev/null
fi
bin=$(absolute_path "${BIN:-$build/tolvane-check}")
base_bin=$(absolute_path "${BASE_BIN:-$build/base-tolvane-check}")
if [ "$mode" != dir ]; then
  ensure_time
  ast_grep=$(ast_grep_bin "$build")
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

language_of() {
  case $1 in
    go-driver) echo go ;;
    npm-drivers | npm-apps) echo javascript ;;
    pymongo16) echo python ;;
    java-base) echo java ;;
    ts-mongodb) echo typescript ;;
    *) echo "$1" ;;
  esac
}

extensions_of() {
  case $1 in
    go) echo go ;;
    javascript) echo js cjs mjs ;;
    typescript) echo ts ;;
    python) echo py ;;
    java) echo java ;;
  esac
}

# lay_out TREE DEST: the tree's project in DEST.
lay_out() {
  local tree=$1 dest=$2
  case $tree in
    go-driver) go_driver_project "$dest" ;;
    npm-drivers | npm-apps)
      local spec package
      for spec in "$mongodb_npm" "$mongoose_npm"; do
        package=$(fetch_npm "$spec")
        copy_sources "$package/lib" "$dest/$(corpus_name "$spec")/lib" js cjs mjs
      done
      if [ "$tree" = npm-apps ]; then
        for spec in "${npm_apps[@]}"; do
          package=$(fetch_npm "$spec")
          copy_sources "$package" "$dest/apps/$(corpus_name "$spec")" js cjs mjs
        done
      fi
      printf '{ "name": "bench-%s", "version": "1.0.0", "dependencies": { "mongodb": "%s", "mongoose": "%s" } }\n' \
        "$tree" "${mongodb_npm#*@}" "${mongoose_npm#*@}" >"$dest/package.json"
      ;;
    pymongo16)
      local dist copy
      dist=$(python_drivers_dist)
      for copy in $(seq -w 1 16); do
        for module in pymongo bson gridfs motor; do copy_sources "$dist/$module" "$dest/copy$copy/$module" py; done
      done
      printf 'pymongo==3.11.0\nmotor==2.3.0\n' >"$dest/requirements.txt"
      ;;
    java-base)
      jdk_project "$(pinned_jdk_src_zip)" java.base "$dest"
      ;;
    ts-mongodb) ts_src_project "$mongodb_npm" "$dest" ;;
  esac
}

# tree_dir TREE: prints the tree's project folder, laid out once.
tree_dir() {
  local dir=$corpus_cache/trees/$1
  local stamp="2 $1 $go_driver_deb ${pymongo_debs[*]} $motor_deb $jdk_source_deb $mongodb_npm $mongoose_npm ${npm_apps[*]}"
  if [ "$(cat "$dir/.done" 2>/dev/null)" != "$stamp" ]; then
    rm -rf "$dir"
    mkdir -p "$dir"
    lay_out "$1" "$dir/project" >&2
    echo "$stamp" >"$dir/.done"
  fi
  echo "$dir/project"
}

# source_figures DIR LANGUAGE: prints the number of source files and their bytes.
source_figures() {
  local args=() ext
  for ext in $(extensions_of "$2"); do
    [ ${#args[@]} -gt 0 ] && args+=(-o)
    args+=(-name "*.$ext")
  done
  local files bytes
  files=$(find "$1" -type f \( "${args[@]}" \) | wc -l)
  bytes=$(find "$1" -type f \( "${args[@]}" \) -print0 | xargs -0 cat | wc -c)
  echo "$files $bytes"
}

# timed OUT DIR CAP COMMAND...: runs COMMAND in DIR (CAP seconds at most, 0 for no bound), its
# standard output in OUT.out, standard error in OUT.err; prints "wall cpu peak_KiB exit".
timed() {
  local out=$1 dir=$2 cap=$3 status=0
  shift 3
  local bound=()
  [ "$cap" != 0 ] && bound=(timeout -k 5 "$cap")
  (cd "$dir" && /usr/bin/time -f '%e %U %S %M' -o "$out.time" "${bound[@]}" "$@" >"$out.out" 2>"$out.err") || status=$?
  # time writes "Command exited with non-zero status N" first when the command finds something.
  tail -n 1 "$out.time" | awk -v s="$status" '{printf "%s %.2f %s %s\n", $1, $2 + $3, $4, s}'
}

ours() {  # ours OUT DIR CAP WORKERS  (WORKERS empty: the default)
  if [ -n "$4" ]; then
    TOLVANE_WORKERS=$4 timed "$1" "$2" "$3" "$bin"
  else
    timed "$1" "$2" "$3" "$bin"
  fi
}

peer() {  # peer OUT DIR RULES [-j 1]
  local out=$1 dir=$2 rules=$3
  shift 3
  timed "$out" "$dir" 0 "$ast_grep" scan --color never --report-style short "$@" -r "$rules" .
}

median() { printf '%s\n' "$@" | sort -g | awk '{v[NR] = $1} END {print NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", (b > 0 ? a / b : 0)}'; }
findings_of() { grep -o '^[0-9]* violation(s)$' "$1" | tail -n 1 | grep -o '^[0-9]*' || echo 0; }

rules_for() {  # prints the ast-grep rule file of a language, written once per run
  local file=$work/rules.$1.yml
  [ -f "$file" ] || bash "$here/bench/ast-grep-rules.sh" "$file" "$1"
  echo "$file"
}

table() {
  local rows=$work/rows workers=$work/workers tree
  : >"$rows"
  : >"$workers"
  for tree in "$@"; do
    local dir language rules files bytes
    dir=$(tree_dir "$tree")
    language=$(language_of "$tree")
    rules=$(rules_for "$language")
    read -r files bytes < <(source_figures "$dir" "$language")
    echo "$tree: $files $language files, $bytes bytes" >&2
    local ow=() oc=() op=() aw=() ac=() ap=() cr=() wr=() i wall cpu peak code findings=0 exit_code=0 matches=0
    for i in $(seq 1 "$runs"); do
      read -r wall cpu peak code < <(ours "$work/ours" "$dir" 0 "")
      ow+=("$wall"); oc+=("$cpu"); op+=("$peak")
      findings=$(findings_of "$work/ours.err"); exit_code=$code
      read -r wall cpu peak code < <(peer "$work/peer" "$dir" "$rules")
      aw+=("$wall"); ac+=("$cpu"); ap+=("$peak")
      matches=$(wc -l <"$work/peer.out")
      cr+=("$(ratio "${oc[-1]}" "$cpu")"); wr+=("$(ratio "${ow[-1]}" "$wall")")
      echo "  run $i: ours wall ${ow[-1]} s cpu ${oc[-1]} s peak $((op[-1] / 1024)) MiB;" \
        "ast-grep wall $wall s cpu $cpu s peak $((peak / 1024)) MiB" >&2
    done
    local tw=() tc=() tr=() ow1 aw1
    for i in $(seq 1 "$one_runs"); do
      read -r wall cpu peak code < <(ours "$work/ours1" "$dir" 0 1)
      ow1=$wall; tc+=("$cpu"); tw+=("$wall")
      read -r wall cpu peak code < <(peer "$work/peer1" "$dir" "$rules" -j 1)
      aw1=$wall
      tr+=("$(ratio "$ow1" "$aw1")")
      echo "  one thread $i: ours wall $ow1 s cpu ${tc[-1]} s; ast-grep wall $aw1 s cpu $cpu s" >&2
      cmp -s "$work/ours1.err" "$work/ours.err" || echo "  NOTE: one worker printed other bytes than the default" >&2
    done
    local mow moc mop maw mac map
    mow=$(median "${ow[@]}"); moc=$(median "${oc[@]}"); mop=$(median "${op[@]}")
    maw=$(median "${aw[@]}"); mac=$(median "${ac[@]}"); map=$(median "${ap[@]}")
    awk -v t="$tree" -v f="$files" -v b="$bytes" -v ow="$mow" -v oc="$moc" -v op="$mop" -v aw="$maw" -v ac="$mac" \
        -v ap="$map" -v cr="$(median "${cr[@]}")" -v wr="$(median "${wr[@]}")" -v tr="$(median "${tr[@]}")" \
        -v n="$findings" -v e="$exit_code" -v m="$matches" 'BEGIN {
      printf "%-12s %6d %6.2f %8.2f %8.2f %6d %7.2f %7.2f %5d %6.1fx %6.1fx %6.1fx %7.1f %6d %4d %8d\n",
        t, f, b / 1e6, ow, oc, op / 1024, aw, ac, ap / 1024, cr, wr, tr, op / 1024 / (b / 1e6), n, e, m }' >>"$rows"
    awk -v t="$tree" -v c="$moc" -v c1="$(median "${tc[@]}")" -v w="$mow" -v w1="$(median "${tw[@]}")" 'BEGIN {
      printf "%-12s %9.2f %9.2f %7.2fx %9.2f %9.2f\n", t, c, c1, (c1 > 0 ? c / c1 : 0), w, w1 }' >>"$workers"
  done
  echo
  echo "ours beside ast-grep $ast_grep_version: default threads, medians of $runs runs in turn; one thread each: $one_runs pair(s)"
  printf '%-12s %6s %6s %8s %8s %6s %7s %7s %5s %7s %7s %7s %7s %6s %4s %8s\n' tree files MB "wall s" "cpu s" "MiB" \
    "ag wall" "ag cpu" "ag MiB" "cpu x" "wall x" "1 thr x" "MiB/MB" finds exit "ag finds"
  cat "$rows"
  echo
  echo "workers: our CPU with the default workers against TOLVANE_WORKERS=1 (target: at most 1.3x)"
  printf '%-12s %9s %9s %8s %9s %9s\n' tree "cpu s" "cpu 1 s" ratio "wall s" "wall 1 s"
  cat "$workers"
}

# generate LANGUAGE COUNT DEST: COUNT small modules of the language, each with a driver use,
# a hundred to a folder.
generate() {
  local language=$1 count=$2 dest=$3
  mkdir -p "$dest"
  case $language in
    java) echo '<project/>' >"$dest/pom.xml" ;;
    javascript | typescript)
      echo '{ "name": "shop", "version": "1.0.0", "dependencies": { "mongodb": "7.8.0" } }' >"$dest/package.json" ;;
    python) printf 'pymongo==3.11.0\n' >"$dest/requirements.txt" ;;
    go) printf 'module example.com/shop\n\ngo 1.19\n\nrequire go.mongodb.org/mongo-driver v1.8.4\n' >"$dest/go.mod" ;;
  esac
  awk -v language="$language" -v count="$count" -v dest="$dest" '
    function out(line) { print line > file }
    BEGIN {
      for (n = 0; n < count; n++) {
        folder = sprintf("m%03d", int(n / 100))
        variant = n % 3
        if (language == "java") {
          dir = dest "/src/main/java/com/acme/shop/" folder
          file = dir "/OrderRepository" n ".java"
        } else if (language == "javascript") {
          dir = dest "/src/" folder; file = dir "/orders" n ".js"
        } else if (language == "typescript") {
          dir = dest "/src/" folder; file = dir "/orders" n ".ts"
        } else if (language == "python") {
          dir = dest "/shop/" folder; file = dir "/orders_" n ".py"
        } else {
          dir = dest "/" folder; file = dir "/orders" n ".go"
        }
        if (!(dir in made)) { system("mkdir -p \"" dir "\""); made[dir] = 1 }
        emit(language, n, folder, variant)
        close(file)
      }
    }
    function emit(language, n, folder, variant) {
      if (language == "java") {
        out("package com.acme.shop." folder ";")
        out("")
        out("import com.mongodb.client.MongoCollection;")
        out("import com.mongodb.client.model.Filters;")
        out("import org.bson.Document;")
        out("import java.util.ArrayList;")
        out("import java.util.List;")
        out("")
        out("public class OrderRepository" n " {")
        out("    private final MongoCollection<Document> orders;")
        out("")
        out("    public OrderRepository" n "(MongoCollection<Document> orders) {")
        out("        this.orders = orders;")
        out("    }")
        out("")
        out("    public List<Document> openOrders(String customer, int limit) {")
        out("        List<Document> result = new ArrayList<>();")
        out("        for (Document order : orders.find(Filters.eq(\"customer\", customer)).limit(limit)) {")
        out("            result.add(order);")
        out("        }")
        out("        return result;")
        out("    }")
        out("")
        if (variant == 0) out("    public void follow() { orders.watch().forEach(change -> System.out.println(change)); }")
        else if (variant == 1) out("    public long count() { return orders.estimatedDocumentCount(); }")
        else out("    public void index() { orders.createIndex(new Document(\"customer\", \"text\")); }")
        out("}")
      } else if (language == "javascript" || language == "typescript") {
        ts = language == "typescript"
        if (ts) {
          out("import { MongoClient, Document } from \x27mongodb\x27;")
        } else {
          out("\x27use strict\x27;")
          out("const { MongoClient } = require(\x27mongodb\x27);")
        }
        out("")
        out("const client = new MongoClient(process.env.MONGO_URL || \x27mongodb://localhost:27017\x27);")
        out("")
        out("async function topCustomers" n "(limit" (ts ? ": number): Promise<Document[]>" : ")") " {")
        out("  const orders = client.db(\x27shop\x27).collection(\x27orders" n "\x27);")
        out("  const rows = await orders.aggregate([")
        out("    { $match: { status: \x27paid\x27 } },")
        out("    { $group: { _id: \x27$customer\x27, total: { $sum: \x27$amount\x27 } } },")
        out("    { $sort: { total: -1 } },")
        out("    { $limit: limit }")
        out("  ]).toArray();")
        out("  return rows.map((row) => ({ customer: row._id, total: row.total }));")
        out("}")
        out("")
        out("async function follow" n "(onChange" (ts ? ": (change: Document) => void" : "") ") {")
        out("  const orders = client.db(\x27shop\x27).collection(\x27orders" n "\x27);")
        if (variant == 0) out("  const stream = orders.watch();")
        else if (variant == 1) out("  const stream = orders.find({ status: \x27open\x27 }).stream();")
        else out("  await orders.createIndex({ customer: 1 }, { unique: true });")
        if (variant != 2) out("  stream.on(\x27change\x27, onChange);")
        out("}")
        out("")
        if (ts) out("export { topCustomers" n ", follow" n " };")
        else out("module.exports = { topCustomers" n ", follow" n " };")
      } else if (language == "python") {
        out("from pymongo import ASCENDING, MongoClient")
        out("")
        out("client = MongoClient(\"mongodb://localhost:27017\")")
        out("db = client.shop")
        out("orders = db.orders_" n)
        out("")
        out("")
        out("def top_customers(limit):")
        out("    pipeline = [")
        out("        {\"$match\": {\"status\": \"paid\"}},")
        out("        {\"$group\": {\"_id\": \"$customer\", \"total\": {\"$sum\": \"$amount\"}}},")
        out("        {\"$sort\": {\"total\": -1}},")
        out("        {\"$limit\": limit},")
        out("    ]")
        out("    return [row for row in orders.aggregate(pipeline)]")
        out("")
        out("")
        out("def ensure_indexes():")
        if (variant == 0) out("    orders.create_index([(\"customer\", ASCENDING)], unique=True)")
        else if (variant == 1) out("    orders.create_index([(\"created\", ASCENDING)], expireAfterSeconds=3600)")
        else out("    orders.create_index([(\"customer\", ASCENDING)], collation={\"locale\": \"en\"})")
      } else {
        out("package " folder)
        out("")
        out("import (")
        out("\t\"context\"")
        out("")
        out("\t\"go.mongodb.org/mongo-driver/bson\"")
        out("\t\"go.mongodb.org/mongo-driver/mongo\"")
        out("\t\"go.mongodb.org/mongo-driver/mongo/options\"")
        out(")")
        out("")
        out("type Orders" n " struct {")
        out("\tcoll *mongo.Collection")
        out("}")
        out("")
        out("func (o *Orders" n ") TopCustomers(ctx context.Context, limit int64) ([]bson.M, error) {")
        out("\tpipeline := mongo.Pipeline{")
        out("\t\t{{Key: \"$match\", Value: bson.D{{Key: \"status\", Value: \"paid\"}}}},")
        out("\t\t{{Key: \"$limit\", Value: limit}},")
        out("\t}")
        out("\tcur, err := o.coll.Aggregate(ctx, pipeline)")
        out("\tif err != nil {")
        out("\t\treturn nil, err")
        out("\t}")
        out("\tvar rows []bson.M")
        out("\terr = cur.All(ctx, &rows)")
        out("\treturn rows, err")
        out("}")
        out("")
        out("func (o *Orders" n ") EnsureIndexes(ctx context.Context) error {")
        if (variant == 0) option = "options.Index().SetUnique(true)"
        else if (variant == 1) option = "options.Index().SetExpireAfterSeconds(3600)"
        else option = "options.Index().SetName(\"by_customer\")"
        out("\t_, err := o.coll.Indexes().CreateOne(ctx, mongo.IndexModel{")
        out("\t\tKeys:    bson.D{{Key: \"customer\", Value: 1}},")
        out("\t\tOptions: " option ",")
        out("\t})")
        out("\treturn err")
        out("}")
      }
    }'
}

scaling() {
  local rows=$work/scaling language
  : >"$rows"
  for language in "$@"; do
    local small=$work/gen-$language-small large=$work/gen-$language-large
    generate "$language" "$scale_files" "$small"
    generate "$language" "$((scale_files * 10))" "$large"
    local sw=() sc=() wall cpu peak code i
    for i in $(seq 1 "$runs"); do
      read -r wall cpu peak code < <(ours "$work/scale" "$small" 0 "")
      sw+=("$wall"); sc+=("$cpu")
    done
    local small_findings; small_findings=$(findings_of "$work/scale.err")
    local msw msc cap
    msw=$(median "${sw[@]}"); msc=$(median "${sc[@]}")
    cap=$(awk -v w="$msw" 'BEGIN {c = 15 * w; printf "%d", (c < 60 ? 60 : c + 1)}')
    read -r wall cpu peak code < <(ours "$work/scale" "$large" "$cap" "")
    local stopped=" "
    [ "$code" = 124 ] || [ "$code" = 137 ] && stopped=">"
    echo "  $language: $scale_files files ${msw} s, $((scale_files * 10)) files $stopped$wall s (exit $code)" >&2
    awk -v l="$language" -v sw="$msw" -v sc="$msc" -v w="$wall" -v c="$cpu" -v s="$stopped" -v p="$peak" \
        -v f="$small_findings" -v lf="$(findings_of "$work/scale.err")" 'BEGIN {
      printf "%-11s %9.2f %9.2f %7d %s%9.2f %s%9.2f %8d %7d %s%7.1fx %s%7.1fx\n",
        l, sw, sc, f, s, w, s, c, p / 1024, lf, s, (sw > 0 ? w / sw : 0), s, (sc > 0 ? c / sc : 0) }' >>"$rows"
    rm -rf "$small" "$large"
  done
  echo
  echo "scaling: $scale_files against $((scale_files * 10)) small files, default workers (target: at most 12x);" \
    "the smaller a median of $runs runs, the larger one run"
  printf '%-11s %9s %9s %7s %10s %10s %8s %7s %8s %8s\n' language "1x wall" "1x cpu" "1x fnd" "10x wall" "10x cpu" \
    "10x MiB" "10x fnd" "wall x" "cpu x"
  cat "$rows"
}

differential() {
  [ -x "$base_bin" ] || { echo "no base binary: $base_bin (set BASE_BIN)" >&2; exit 2; }
  local tree status=0
  echo "differential: $(identity "$base_bin") against $(identity "$bin"), standard error, standard output" \
    "and exit code at TOLVANE_WORKERS 0, 1 and the default"
  for tree in "$@"; do
    local dir workers label agree=() differ=() roads=same first="" args=() with=""
    dir=$(tree_dir "$tree")
    # The built-in packs find nothing in the JDK: the JDK pack's thousands of findings do.
    [ "$tree" = java-base ] && args=("file://$here/bench/rules/jdk/") && with=" (bench/rules/jdk)"
    for workers in 0 1 ""; do
      label=${workers:-default}
      local b=$work/base-$tree-$label n=$work/new-$tree-$label bw bc bp be nw nc np ne
      # Both binaries at once: only the bytes count here, the walls are for reference.
      ours_with "$base_bin" "$b" "$dir" "$workers" "${args[@]}" >"$b.line" &
      local pid=$!
      ours_with "$bin" "$n" "$dir" "$workers" "${args[@]}" >"$n.line"
      wait "$pid"
      read -r bw bc bp be <"$b.line"
      read -r nw nc np ne <"$n.line"
      echo "  $tree workers $label: base wall $bw s exit $be; new wall $nw s exit $ne" >&2
      if [ "$be" = "$ne" ] && cmp -s "$b.err" "$n.err" && cmp -s "$b.out" "$n.out"; then
        agree+=("$label")
      else
        differ+=("$label")
        local before=$work/cmp/$tree-$label/before after=$work/cmp/$tree-$label/after
        mkdir -p "$before" "$after"
        cp "$b.err" "$before/$tree.err"; cp "$n.err" "$after/$tree.err"
        bash "$here/bench/findings-corpus.sh" compare "$before" "$after" | head -n 40
      fi
      if [ -z "$first" ]; then first=$n; elif ! cmp -s "$first.err" "$n.err"; then roads=DIFFERENT; fi
    done
    local findings; findings=$(findings_of "$first.err")
    if [ ${#differ[@]} -eq 0 ] && [ "$roads" = same ]; then
      echo "$tree$with: agree at workers ${agree[*]}: $findings findings, $(wc -c <"$first.err") bytes of standard error, the same at every worker count"
    else
      status=1
      echo "$tree$with: DIFFER at workers ${differ[*]:-none} (agree at ${agree[*]:-none}); worker counts of the new binary: $roads"
    fi
  done
  return $status
}

ours_with() {  # ours_with BINARY OUT DIR WORKERS [ARGUMENT...]
  local binary=$1 out=$2 dir=$3 workers=$4
  shift 4
  if [ -n "$workers" ]; then
    TOLVANE_WORKERS=$workers timed "$out" "$dir" 0 "$binary" "$@"
  else
    timed "$out" "$dir" 0 "$binary" "$@"
  fi
}

trees=() languages=()
for name in "${selected[@]}"; do
  case " ${all_trees[*]} " in
    *" $name "*) trees+=("$name") ;;
    *) languages+=("$name") ;;
  esac
done
if [ "$mode" = dir ]; then
  for tree in "${selected[@]}"; do tree_dir "$tree"; done
  exit 0
fi
# A binary by its path and the start of its hash: the checkout's commit need not be the build's.
identity() { echo "$1 (sha256 $(sha256sum "$1" | cut -c1-12))"; }
echo "binary: $(identity "$bin"), checkout $(git -C "$here" rev-parse --short HEAD 2>/dev/null || echo '?');" \
  "ast-grep: $ast_grep; $(nproc) processors, load $(cut -d' ' -f1-3 /proc/loadavg); $(date -u '+%F %T') UTC"
case $mode in
  table) table "${trees[@]}" ;;
  scaling) scaling "${languages[@]}" ;;
  diff) differential "${trees[@]}" ;;
  all)
    if [ ${#trees[@]} -gt 0 ]; then table "${trees[@]}"; fi
    if [ $# -eq 0 ]; then languages=("${all_languages[@]}"); fi
    if [ ${#languages[@]} -gt 0 ]; then scaling "${languages[@]}"; fi
    ;;
esac
