#!/usr/bin/env bash
# Time and peak memory of the scan on hostile but valid input: one long C# line, rule
# packs that expand enormously (aliases, member chains, huge integers), Java nesting
# that makes parser prediction blow up, and JavaScript and TypeScript whose cost grew
# much faster than their size (repeated call chains, ambiguous constructor chains, deeply
# nested functions and literals), each at two or three sizes so that the growth shows.
# Each case runs under a memory and a time limit; a case past them prints its limit
# instead of a figure. A case with a bound of its own fails the run (exit 1) past it.
#
#   bench/hostile.sh [binary] [case...]     (default: build/tolvane-check, all cases)
#
# Output, one line per case: name, wall seconds, peak resident MB, exit code, and the
# first failure line the scan printed (else its last line).
set -uo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
binary=${1:-$here/build/tolvane-check}
[ $# -gt 0 ] && shift
binary=$(cd "$(dirname "$binary")" && pwd)/$(basename "$binary")
limit_seconds=${LIMIT_SECONDS:-120}
limit_kb=${LIMIT_KB:-4000000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A project in $work/<name>, made by the case's function.
project() { mkdir -p "$work/$1" && cd "$work/$1"; }

rules_with() {  # a rules directory whose dotnet gate file is the text on stdin
  mkdir -p rules && cat > rules/dotnet.yaml && touch App.csproj Empty.cs
}

case_csharp_long_line() {  # 2.3 MB: one line of 100,000 unclosed constructions
  project csharp-long-line
  touch App.csproj
  python3 -c "print('using MongoDB.Driver;\nclass A { void M() { ' + 'new CreateIndexOptions( ' * 100000 + '} }')" > Long.cs
  args=()
}

case_yaml_alias_bytes() {  # a 10 MB text referenced 10,000 times in a key no rule reads
  project yaml-alias-bytes
  python3 -c "
import sys
sys.stdout.write('id: r\ntype: T\nmessage: m\nbig: &s ' + 'A' * 10_000_000 + '\nunused: [' + ', '.join(['*s'] * 10000) + ']\n')" |
    rules_with
  args=("file:$PWD/rules")
}

case_yaml_member_chain() {  # a member of 10,000 dotted segments
  project yaml-member-chain
  python3 -c "print('id: r\ntype: T\nmessage: m\nmember: ' + '.'.join(['a'] * 10000))" | rules_with
  args=("file:$PWD/rules")
}

case_yaml_big_integer() {  # a 1,000,000-digit integer in a key no rule reads
  project yaml-big-integer
  python3 -c "print('id: r\ntype: T\nmessage: m\nunused: 1' + '7' * 999999)" | rules_with
  args=("file:$PWD/rules")
}

java_project() {
  project "$1"
  mkdir -p src/main/java
  cp "$here/tests/fixtures/java-maven-sync/pom.xml" .
}

case_java_lambdas_200() {  # curried lambdas a -> a -> ... -> 1, 200 levels
  java_project java-lambdas-200
  python3 -c "print('import com.mongodb.client.MongoClient;\nclass L { Object f = ' + 'a -> ' * 200 + '1; }')" > src/main/java/L.java
  args=()
}

case_java_lambdas_2000() {  # 2,000 levels, a 10 KB file
  java_project java-lambdas-2000
  python3 -c "print('import com.mongodb.client.MongoClient;\nclass L { Object f = ' + 'a -> ' * 2000 + '1; }')" > src/main/java/L.java
  args=()
}

case_java_generics_300() {  # nested generics List<List<...String>>, 300 levels
  java_project java-generics-300
  python3 -c "print('import com.mongodb.client.MongoClient;\nclass G { ' + 'List<' * 300 + 'String' + '>' * 300 + ' g; }')" > src/main/java/G.java
  args=()
}

case_java_generics_750() {
  java_project java-generics-750
  python3 -c "print('import com.mongodb.client.MongoClient;\nclass G { ' + 'List<' * 750 + 'String' + '>' * 750 + ' g; }')" > src/main/java/G.java
  args=()
}

# ---- JavaScript and TypeScript whose cost grew much faster than their size ----
# Each has a bound (seconds) that the run must stay within.

npm_project() {  # a package.json that names both driver packages
  project "$1"
  echo '{ "name": "hostile", "dependencies": { "mongodb": "7.8.0", "mongoose": "9" } }' > package.json
}

js_call_chain() {  # $1 lines of mongoose.connection.collection('raw_events').watch(), after $2
  npm_project "js-call-chain-$1"
  python3 -c "import sys; sys.stdout.write(\"const mongoose = require('mongoose');\\n$2\" + \"mongoose.connection.collection('raw_events').watch();\\n\" * $1)" > a.js
  args=()
  bound=10
}
case_js_call_chain_100() { js_call_chain 100 ""; }
case_js_call_chain_200() { js_call_chain 200 ""; }
case_js_call_chain_400() { js_call_chain 400 ""; }
case_js_schema_chain_200() { js_call_chain 200 "const s = new mongoose.Schema({;\\n"; }
case_js_schema_chain_500() { js_call_chain 500 "const s = new mongoose.Schema({;\\n"; }

js_new_chain() {  # `new a = new a = ...`, $1 links, ending in $2, on the road of $3 workers
  npm_project "js-new-chain-$1-$3"
  mkdir -p src
  python3 -c "import sys; sys.stdout.write(\"const { MongoClient } = require('mongodb');\\nconst client = new MongoClient('u');\\nmodule.exports = client;\\nmodule.exports.other = \" + 'new MongoCl= ' * $1 + \"$2\\n\")" > src/a.js
  printf "const client = require('./a');\nclient.db('x').collection('y').watch();\n" > src/b.js
  [ -n "$3" ] && export TOLVANE_WORKERS=$3
  args=()
  bound=10
}
case_js_broken_new_chain_30() { js_new_chain 30 "(;" ""; }
case_js_broken_new_chain_60() { js_new_chain 60 "(;" ""; }
case_js_broken_new_chain_120() { js_new_chain 120 "(;" ""; }
case_js_new_chain_reference_100() { js_new_chain 100 "x;" 0; }
case_js_new_chain_reference_400() { js_new_chain 400 "x;" 0; }

ts_nested() {  # $1: the TypeScript after a collection's declaration
  npm_project "ts-$2"
  mkdir -p src
  python3 -c "import sys; sys.stdout.write(\"import { MongoClient } from 'mongodb';\\nconst client = new MongoClient('u');\\nconst coll = client.db('a').collection('b');\\n\" + $1)" > src/a.ts
  args=()
  bound=10
}
ts_arrows_argument() { ts_nested "'coll.watch(' + 'x=>' * $1 + '1);\\n'" "arrows-argument-$1"; }
ts_arrows_use() { ts_nested "'export const f = ' + 'x=>' * $1 + 'coll.watch();\\n'" "arrows-use-$1"; }
ts_arrows_return() { ts_nested "'const f = ' + 'x=>' * $1 + 'coll;\\nf(1).watch();\\n'" "arrows-return-$1"; }
ts_objects() { ts_nested "'coll.find(' + '{a:' * $1 + '{ \$near: [0, 0] }' + '}' * $1 + ');\\n'" "objects-$1"; }
case_ts_arrows_argument_2000() { ts_arrows_argument 2000; }
case_ts_arrows_argument_10000() { ts_arrows_argument 10000; }
case_ts_arrows_use_200() { ts_arrows_use 200; }
case_ts_arrows_use_2000() { ts_arrows_use 2000; }
case_ts_arrows_use_10000() { ts_arrows_use 10000; }
case_ts_arrows_return_200() { ts_arrows_return 200; }
case_ts_arrows_return_2000() { ts_arrows_return 2000; }
case_ts_arrows_return_10000() { ts_arrows_return 10000; }
case_ts_objects_2000() { ts_objects 2000; }
case_ts_objects_4000() { ts_objects 4000; }
case_ts_objects_10000() { ts_objects 10000; }

all_cases=(csharp_long_line yaml_alias_bytes yaml_member_chain yaml_big_integer java_lambdas_200 java_lambdas_2000
           java_generics_300 java_generics_750)
all_cases+=(js_call_chain_100 js_call_chain_200 js_call_chain_400 js_schema_chain_200 js_schema_chain_500
            js_broken_new_chain_30 js_broken_new_chain_60 js_broken_new_chain_120 js_new_chain_reference_100
            js_new_chain_reference_400 ts_arrows_argument_2000 ts_arrows_argument_10000 ts_arrows_use_200
            ts_arrows_use_2000 ts_arrows_use_10000 ts_arrows_return_200 ts_arrows_return_2000 ts_arrows_return_10000
            ts_objects_2000 ts_objects_4000 ts_objects_10000)
cases=("$@")
[ ${#cases[@]} -eq 0 ] && cases=("${all_cases[@]}")

printf '%-30s %9s %9s %5s  %s\n' case seconds peak-MB exit "last line"
over=0
for name in "${cases[@]}"; do
  ( bound=""
    "case_$name"
    start=$(date +%s.%N)
    /usr/bin/time -f '%M' -o "$work/mem" bash -c "ulimit -v $limit_kb; exec timeout $limit_seconds \"\$0\" \"\$@\"" \
      "$binary" "${args[@]}" > /dev/null 2> "$work/err"
    code=$?
    end=$(date +%s.%N)
    mem=$(tail -1 "$work/mem" | grep -E '^[0-9]+$' || echo 0)
    seconds=$(echo "$end - $start" | bc)
    [ "$code" -eq 124 ] && seconds=">$limit_seconds"
    last=$(grep -m1 -aE '^(extraction failed|scan failed|cannot read)' "$work/err" || tail -c 300 "$work/err" | tail -1)
    last=$(echo "$last" | sed "s|$work/||g" | cut -c1-160)
    printf '%-30s %9s %9d %5s  %s\n' "$name" "$seconds" $((mem / 1024)) "$code" "$last"
    # A case with a bound fails the run past it.
    if [ -n "$bound" ] && { [ "$code" -eq 124 ] || [ "$(echo "$seconds > $bound" | bc)" -eq 1 ]; }; then
      echo "  $name took more than its bound of $bound s"
      exit 1
    fi ) || over=1
done
exit $over
