#!/usr/bin/env bash
# Time and peak memory of the scan on hostile input: one long C# line, rule packs that
# expand enormously (aliases, member chains, huge integers), Java nesting that makes
# parser prediction blow up, sources of every kind (module names in other scripts,
# sources in UTF-16, files too large to parse, junk, many locals, generated tables, deep
# nesting after a syntax error, Go statement ends whose prediction reads to the end of the
# block, module discovery past its limit), and JavaScript and TypeScript whose cost grew
# much faster than their size (repeated call chains, ambiguous constructor chains, deeply
# nested functions and literals), each at two or three sizes so that the growth rate
# shows. Each case runs under a memory and a time limit; a case past them prints its
# limit instead of a figure, and a case past a bound of its own fails the run.
#
#   bench/hostile.sh [binary] [case...]     (default: build/tolvane-check, all cases)
#
# Output, one line per case: name, wall seconds, peak resident MB, exit code, lines on
# standard error, whether the case kept within its own bounds of time and memory (a
# case without bounds shows "-"), and the first failure line the scan printed (else its
# last line). The exit status counts the cases past their bounds; running the binary of
# an earlier commit gives the figures before.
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

# ---- Sources ----

gen() { python3 -c "$1" "${@:2}"; }  # a generator script and its arguments

case_modules_nonascii() {  # modules named "mé-N" in a pom, each with a file of four findings
  project "modules-nonascii-$1"
  gen "
import os, sys
n = int(sys.argv[1]); names = ['m\u00e9-%d' % i for i in range(n)]
open('pom.xml', 'w', encoding='utf-8').write('<project><modules>' + ''.join('<module>%s</module>' % m for m in names) + '</modules></project>\n')
stock = open(sys.argv[2]).read()
for m in names:
    os.makedirs(m + '/src/main/java')
    open(m + '/src/main/java/StockService.java', 'w').write(stock)" "$1" \
    "$here/examples/shop/inventory/src/main/java/com/example/inventory/StockService.java"
  args=(); max_seconds=$(( $1 / 50 + 5 ))
}
case_modules_nonascii_100() { case_modules_nonascii 100; }
case_modules_nonascii_1000() { case_modules_nonascii 1000; }

case_modules_beyond_limit() {  # a root of N modules with code; the first declares one more, with four findings
  project "modules-beyond-$1"
  gen "
import os, sys
n = int(sys.argv[1])
open('pom.xml', 'w').write('<project><modules>' + ''.join('<module>m%d</module>' % i for i in range(n)) + '</modules></project>\n')
for i in range(n):
    os.makedirs('m%d/src/main/java' % i)
    open('m%d/src/main/java/C%d.java' % (i, i), 'w').write('class C%d {}\n' % i)
    open('m%d/pom.xml' % i, 'w').write('<project><modules><module>deep</module></modules></project>\n' if i == 0 else '<project/>\n')
os.makedirs('m0/deep/src/main/java')
open('m0/deep/src/main/java/StockService.java', 'w').write(open(sys.argv[2]).read())" "$1" \
    "$here/examples/shop/inventory/src/main/java/com/example/inventory/StockService.java"
  args=(); max_seconds=20
}
case_modules_beyond_limit_2100() { case_modules_beyond_limit 2100; }
case_modules_beyond_limit_5000() { case_modules_beyond_limit 5000; }

utf16_python() {  # N MB of Python in UTF-16 with a BOM, one finding at its end
  project "utf16-python-$1"
  echo pymongo > requirements.txt
  gen "
import sys
mb = float(sys.argv[1]); out = []; size = 0; i = 0
while size < mb * 1e6:
    s = 'def f%d(a):\n    return a + %d\n' % (i, i); out.append(s); size += 2 * len(s); i += 1
text = 'from pymongo import MongoClient\nclient = MongoClient(\'u\')\nusers = client.db.collection\n' + ''.join(out) + 'users.create_index(\'e\', unique=True)\n'
sys.stdout.buffer.write(b'\xff\xfe' + text.encode('utf-16-le'))" "$1" > app.py
  args=(); max_seconds=$(( $1 * 6 + 5 ))
}
case_utf16_python_1mb() { utf16_python 1; }
case_utf16_python_4mb() { utf16_python 4; }

too_large() {  # language, MB: one file of small functions beside a small file with one finding
  project "too-large-$1-$2"
  gen "
import sys
lang, mb = sys.argv[1], float(sys.argv[2])
forms = {'js': 'function f%d(a) { return a + %d; }\n', 'py': 'def f%d(a):\n    return a + %d\n',
         'go': 'func f%d(a int) int { return a + %d }\n'}
heads = {'js': '', 'py': '', 'go': 'package main\n\n'}
small = {'js': ('package.json', '{\"dependencies\":{\"mongodb\":\"6\"}}\n', 'app.js',
                'const { MongoClient } = require(\'mongodb\');\nnew MongoClient(\'u\').db(\'d\').collection(\'x\').watch();\n'),
         'py': ('requirements.txt', 'pymongo\n', 'app.py',
                'from pymongo import MongoClient\nusers = MongoClient(\'u\').db.collection\nusers.create_index(\'e\', unique=True)\n'),
         'go': ('go.mod', 'module x\n\ngo 1.20\n', 'app.go',
                'package main\n\nimport (\n\t\"context\"\n\t\"go.mongodb.org/mongo-driver/mongo\"\n)\n\nfunc S(ctx context.Context, c *mongo.Collection) { p := mongo.Pipeline{{{Key: \"\$vectorSearch\", Value: 1}}}; c.Aggregate(ctx, p) }\n')}
marker, markerText, name, text = small[lang]
open(marker, 'w').write(markerText); open(name, 'w').write(text)
out = [heads[lang]]; size = 0; i = 0
while size < mb * 1e6:
    s = forms[lang] % (i, i); out.append(s); size += len(s); i += 1
open('big.' + lang, 'w').write(''.join(out))" "$1" "$2"
  args=(); max_seconds=$(( $2 * 3 + 10 )); max_mb=1600
}
case_too_large_js_10mb() { too_large js 10; }
case_too_large_js_20mb() { too_large js 20; }
case_too_large_py_10mb() { too_large py 10; }
case_too_large_py_20mb() { too_large py 20; }
case_too_large_go_10mb() { too_large go 10; }
case_too_large_go_20mb() { too_large go 20; }

junk() {  # language, KB of random bytes in one file beside a file with one finding
  project "junk-$1-$2"
  if [ "$1" = py ]; then
    echo pymongo > requirements.txt
    printf "from pymongo import MongoClient\nusers = MongoClient('u').db.collection\nusers.create_index('e', unique=True)\n" > app.py
  else
    printf 'module x\n\ngo 1.20\n' > go.mod
    printf 'package main\n\nimport (\n\t"context"\n\t"go.mongodb.org/mongo-driver/mongo"\n)\n\nfunc S(ctx context.Context, c *mongo.Collection) { p := mongo.Pipeline{{{Key: "$vectorSearch", Value: 1}}}; c.Aggregate(ctx, p) }\n' > app.go
  fi
  gen "
import random, sys
random.seed(3)
sys.stdout.buffer.write(bytes(random.randrange(256) for _ in range(int(sys.argv[1]) * 1000)))" "$2" > "junk.$1"
  args=(); max_seconds=$(( $2 / 20 + 10 ))
}
case_junk_go_100kb() { junk go 100; }
case_junk_go_1000kb() { junk go 1000; }
case_junk_py_100kb() { junk py 100; }
case_junk_py_1000kb() { junk py 1000; }

case_python_recovery_junk() {  # N files, each a finding followed by a trailer recovery leaves without a name
  project "python-recovery-$1"
  echo pymongo > requirements.txt
  for i in $(seq "$1"); do
    printf "from pymongo import MongoClient\nusers = MongoClient('u').db.collection\nusers.create_index('e', unique=True)\nx lambda . : ] \"s\" ( . users x\n" > "f$i.py"
  done
  args=(); max_seconds=10
}
case_python_recovery_junk_1() { case_python_recovery_junk 1; }
case_python_recovery_junk_100() { case_python_recovery_junk 100; }

java_locals() {  # "method" N: one method of N session locals; "methods" N: N one-local methods
  java_project "java-locals-$1-$2"
  gen "
import sys
shape, n = sys.argv[1], int(sys.argv[2])
out = ['import com.mongodb.client.ClientSession;', 'import com.mongodb.client.MongoClient;', 'class A {', '  MongoClient client;']
if shape == 'method':
    out.append('  void m() {')
    out += ['    ClientSession s%d = client.startSession(); s%d.startTransaction();' % (i, i) for i in range(n)]
    out.append('  }')
else:
    out += ['  void m%d() { ClientSession s = client.startSession(); s.startTransaction(); }' % i for i in range(n)]
print('\n'.join(out + ['}']))" "$1" "$2" > src/main/java/A.java
  args=(); max_seconds=$(( $2 / 1000 + 5 ))
}
case_java_locals_method_2000() { java_locals method 2000; }
case_java_locals_method_4000() { java_locals method 4000; }
case_java_locals_method_8000() { java_locals method 8000; }
case_java_locals_methods_5000() { java_locals methods 5000; }
case_java_locals_methods_10000() { java_locals methods 10000; }
case_java_locals_methods_20000() { java_locals methods 20000; }

java_int_array() {  # a one-line int array of N MB: peak memory at most 30 times the source, beyond the start
  java_project "java-int-array-$1"
  gen "
import sys
mb = float(sys.argv[1]); parts = []; size = 0; i = 0
while size < mb * 1e6:
    s = str(i % 1000); parts.append(s); size += len(s) + 2; i += 1
print('import com.mongodb.client.MongoClient;\nclass A { MongoClient c; void m() { c.startSession(); } int[] a = {' + ', '.join(parts) + '}; }')" "$1" > src/main/java/A.java
  args=(); max_seconds=$(( $1 + 5 )); max_mb=$(( $1 * 30 + 40 ))
}
case_java_int_array_1mb() { java_int_array 1; }
case_java_int_array_5mb() { java_int_array 5; }

go_assignments() {  # a Go function of N lines `a = b`, then a line of N `a=1;`, then a finding
  project "go-assignments-$1"
  printf 'module x\n\ngo 1.20\n' > go.mod
  gen "
import sys
n = int(sys.argv[1])
print('package main\n\nimport (\n\t\"context\"\n\t\"go.mongodb.org/mongo-driver/mongo\"\n)\n\n'
      'func Search(ctx context.Context, coll *mongo.Collection) {\n\ta, b := 1, 2\n' + '\ta = b\n' * n + '\t' + 'a=1;' * n +
      '\n\tp := mongo.Pipeline{{{Key: \"\$vectorSearch\", Value: a}}}\n\tcoll.Aggregate(ctx, p)\n}')" "$1" > app.go
  args=(); max_seconds=$(( $1 / 4000 + 5 ))
}
case_go_assignments_4000() { go_assignments 4000; }
case_go_assignments_16000() { go_assignments 16000; }
case_go_assignments_64000() { go_assignments 64000; }

js_deep_operators() {  # N "<-" after "await User." in a JavaScript file with one finding before them
  project "js-deep-operators-$1"
  echo '{"dependencies":{"mongodb":"6"}}' > package.json
  gen "
import sys
print(\"const { MongoClient } = require('mongodb');\nconst c = new MongoClient('u');\nc.db('d').collection('x').watch();\nasync function f(User) {\n  await User.\" + '<-' * int(sys.argv[1]) + 'updateOne({});\n}')" "$1" > app.js
  args=(); max_seconds=10
}
case_js_deep_operators_1000() { js_deep_operators 1000; }
case_js_deep_operators_3000() { js_deep_operators 3000; }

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
  max_seconds=10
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
  max_seconds=10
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
  max_seconds=10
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
           java_generics_300 java_generics_750
           modules_nonascii_100 modules_nonascii_1000 modules_beyond_limit_2100 modules_beyond_limit_5000
           utf16_python_1mb utf16_python_4mb
           too_large_js_10mb too_large_js_20mb too_large_py_10mb too_large_py_20mb too_large_go_10mb too_large_go_20mb
           junk_go_100kb junk_go_1000kb junk_py_100kb junk_py_1000kb python_recovery_junk_1 python_recovery_junk_100
           java_locals_method_2000 java_locals_method_4000 java_locals_method_8000
           java_locals_methods_5000 java_locals_methods_10000 java_locals_methods_20000
           java_int_array_1mb java_int_array_5mb go_assignments_4000 go_assignments_16000 go_assignments_64000
           js_deep_operators_1000 js_deep_operators_3000)
all_cases+=(js_call_chain_100 js_call_chain_200 js_call_chain_400 js_schema_chain_200 js_schema_chain_500
            js_broken_new_chain_30 js_broken_new_chain_60 js_broken_new_chain_120 js_new_chain_reference_100
            js_new_chain_reference_400 ts_arrows_argument_2000 ts_arrows_argument_10000 ts_arrows_use_200
            ts_arrows_use_2000 ts_arrows_use_10000 ts_arrows_return_200 ts_arrows_return_2000 ts_arrows_return_10000
            ts_objects_2000 ts_objects_4000 ts_objects_10000)
cases=("$@")
[ ${#cases[@]} -eq 0 ] && cases=("${all_cases[@]}")

printf '%-28s %9s %9s %5s %7s %6s  %s\n' case seconds peak-MB exit lines bounds "last line"
over=0
for name in "${cases[@]}"; do
  ( max_seconds=""; max_mb=""
    "case_$name"
    start=$(date +%s.%N)
    /usr/bin/time -f '%M' -o "$work/mem" bash -c "ulimit -v $limit_kb; exec timeout $limit_seconds \"\$0\" \"\$@\"" \
      "$binary" "${args[@]}" > /dev/null 2> "$work/err"
    code=$?
    end=$(date +%s.%N)
    mem=$(tail -1 "$work/mem" | grep -E '^[0-9]+$' || echo 0)
    seconds=$(printf '%.2f' "$(echo "$end - $start" | bc)")
    lines=$(grep -c '' "$work/err")
    bounds=-
    if [ -n "$max_seconds$max_mb" ]; then
      bounds=ok
      [ -n "$max_seconds" ] && [ "$(echo "$seconds > $max_seconds" | bc)" -eq 1 ] && bounds=over
      [ -n "$max_mb" ] && [ $((mem / 1024)) -gt "$max_mb" ] && bounds=over
    fi
    [ "$code" -eq 124 ] && seconds=">$limit_seconds"
    last=$(grep -m1 -aE '^(extraction failed|scan failed|cannot read|module discovery)' "$work/err" || tail -c 300 "$work/err" | tail -1)
    last=$(echo "$last" | sed "s|$work/||g" | cut -c1-160)
    printf '%-28s %9s %9d %5s %7s %6s  %s\n' "$name" "$seconds" $((mem / 1024)) "$code" "$lines" "$bounds" "$last"
    # The case's project goes, with its large files.
    made=$PWD; cd "$work" && rm -rf "$made"
    [ "$bounds" = over ] && exit 1
    exit 0 ) || over=$((over + 1))
done
exit "$over"
