#!/usr/bin/env bash
# Time and peak memory of the scan on hostile but valid input: one long C# line, rule
# packs that expand enormously (aliases, member chains, huge integers) and Java nesting
# that makes parser prediction blow up. Each case runs under a memory and a time limit;
# a case past them prints its limit instead of a figure.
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

all_cases=(csharp_long_line yaml_alias_bytes yaml_member_chain yaml_big_integer java_lambdas_200 java_lambdas_2000
           java_generics_300 java_generics_750)
cases=("$@")
[ ${#cases[@]} -eq 0 ] && cases=("${all_cases[@]}")

printf '%-22s %9s %9s %5s  %s\n' case seconds peak-MB exit "last line"
for name in "${cases[@]}"; do
  ( "case_$name"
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
    printf '%-22s %9s %9d %5s  %s\n' "$name" "$seconds" $((mem / 1024)) "$code" "$last" )
done
