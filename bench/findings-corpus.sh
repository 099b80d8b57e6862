#!/usr/bin/env bash
# Scans real projects with the built-in rules and keeps every finding line, so that two builds
# can be compared rule by rule: npm packages that use the Node.js driver or Mongoose (their
# JavaScript and TypeScript sources), Debian Python packages that use PyMongo, and Debian Go
# packages, one that uses the Go driver and one that does not. All are pinned corpora, fetched
# once into CORPUS_CACHE (default /tmp/tolvane-corpora), never dependencies.
#
#   bench/findings-corpus.sh scan OUT_DIR [corpus...]    findings of BIN (default build/tolvane-check)
#   bench/findings-corpus.sh compare BEFORE_DIR AFTER_DIR
#
# scan writes OUT_DIR/<corpus>.err (standard error) and prints the count per rule id;
# compare prints, per corpus, the counts that changed and the lines only one side has.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=bench/corpora.sh
source "$here/bench/corpora.sh"
bin=$(absolute_path "${BIN:-$here/build/tolvane-check}")
cache=$corpus_cache

npm_corpora=(mongodb@7.8.0 mongoose@9.13.6 migrate-mongo@14.0.7 connect-mongodb-session@5.0.0
             mongoose-paginate-v2@1.9.5 parse-server@9.10.0 agenda@6.2.6 connect-mongo@6.0.0
             @nestjs/mongoose@12.0.1 @typegoose/typegoose@13.5.0 mongodb-memory-server-core@12.1.0
             mongodb-legacy@6.1.3 @auth/mongodb-adapter@3.11.3 @keyv/mongo@3.1.0 @payloadcms/db-mongodb@3.90.2
             typeorm@1.1.4 @mikro-orm/mongodb@7.2.16)
# Debian package = the folders under dist-packages that make the Python project.
py_corpora=("python3-pymongo=3.11.0-1+deb12u2 python3-bson=3.11.0-1+deb12u2 python3-gridfs=3.11.0-1+deb12u2:pymongo bson gridfs"
            "python3-motor=2.3.0-3:motor"
            "python3-mongoengine=0.24.2-4:mongoengine"
            "python3-zaqar=15.0.0-1+deb12u1:zaqar"
            "python3-aodh=15.0.0-3+deb12u1:aodh"
            "python3-kombu=5.2.4-1:kombu"
            "python3-requests-cache=0.9.8-1:requests_cache"
            "python3-beaker=1.11.0-3:beaker")
go_corpora=("golang-mongodb-mongo-driver-dev=1.8.4+ds1-3:go.mongodb.org/mongo-driver"
            "golang-github-go-openapi-strfmt-dev=0.21.2-1:github.com/go-openapi/strfmt"
            "golang-github-shopify-sarama-dev=1.22.1-1:github.com/Shopify/sarama")

prepare() {  # prints "name directory" per corpus, fetching what is missing
  local spec
  for spec in "${npm_corpora[@]}"; do
    local dir; dir=$(fetch_npm "$spec") || continue
    echo "npm-$(corpus_name "$spec") $dir"
  done
  for spec in "${py_corpora[@]}"; do
    local debs=${spec%%:*} modules=${spec#*:}
    local name; name=py-$(corpus_name "${debs%% *}")
    local dir=$cache/$name
    if [ ! -f "$dir/.done" ]; then
      rm -rf "$dir" && mkdir -p "$dir/project"
      # shellcheck disable=SC2086
      fetch_deb "$dir/root" $debs
      local module
      for module in $modules; do cp -r "$dir/root/usr/lib/python3/dist-packages/$module" "$dir/project/"; done
      printf 'pymongo\n' >"$dir/project/requirements.txt"
      touch "$dir/.done"
    fi
    echo "$name $dir/project"
  done
  for spec in "${go_corpora[@]}"; do
    local deb=${spec%%:*} module=${spec#*:}
    local name; name=go-$(corpus_name "$deb")
    local dir=$cache/$name
    if [ ! -f "$dir/.done" ]; then
      rm -rf "$dir" && mkdir -p "$dir/project"
      fetch_deb "$dir/root" "$deb"
      cp -r "$dir/root/usr/share/gocode/src/$module/." "$dir/project/"
      [ -f "$dir/project/go.mod" ] || printf 'module %s\n\ngo 1.19\n' "$module" >"$dir/project/go.mod"
      touch "$dir/.done"
    fi
    echo "$name $dir/project"
  done
}

counts() {  # counts FILE: "count rule-id" lines of the finding lines in FILE
  sed -n 's/^[^ ]*:\([a-z0-9-]*\) .*\[[A-Z]*\]$/\1/p' "$1" | sort | uniq -c | sort -k2
}

case ${1:-} in
  scan)
    out=${2:?OUT_DIR}; shift 2
    mkdir -p "$out"
    while read -r name dir; do
      if [ $# -gt 0 ] && ! printf '%s\n' "$@" | grep -qx "$name"; then continue; fi
      code=0
      (cd "$dir" && "$bin" >/dev/null 2>"$out/$name.err") || code=$?
      printf '%s: exit %d, %d warning line(s)\n' "$name" "$code" "$(grep -vc '\[[A-Z]*\]$\|violation(s)$' "$out/$name.err" || true)"
      counts "$out/$name.err" | sed 's/^/  /'
    done < <(prepare)
    ;;
  compare)
    before=${2:?BEFORE_DIR} after=${3:?AFTER_DIR}
    for file in "$before"/*.err; do
      name=$(basename "$file" .err)
      [ -f "$after/$name.err" ] || continue
      echo "== $name: $(tail -n 1 "$file") -> $(tail -n 1 "$after/$name.err")"
      join -a1 -a2 -e0 -1 2 -2 2 -o 0,1.1,2.1 <(counts "$file") <(counts "$after/$name.err") |
        awk '$2 != $3 { printf "  %-40s %5d -> %d\n", $1, $2, $3 }'
      diff <(grep '\[[A-Z]*\]$' "$file" | sort) <(grep '\[[A-Z]*\]$' "$after/$name.err" | sort) |
        sed -n 's/^< /  gone: /p; s/^> /  new:  /p' || true
    done
    ;;
  *)
    sed -n '2,13p' "$0" >&2
    exit 2
    ;;
esac
