#!/usr/bin/env bash
# Parses real Python with the Python grammar the way the scan parses a file, on the scan's
# road and on the reference road (full LL, prediction cache emptied per file), and prints
# files/s, MB/s, warnings and peak memory of each (every tree is kept, as the scan keeps
# them), then whether both roads give the same trees and warnings. Two corpora:
#   stdlib   the 3.11 standard library of Debian's libpython3.11-minimal, libpython3.11-stdlib,
#            python3-lib2to3, python3-distutils, python3.11-venv and libpython3.11-dev
#   drivers  the MongoDB driver sources that scripts/install-deps.sh fetches
# Both must parse without a warning; for the standard library the count outside its test
# directories and lib2to3 is printed apart as well.
#
# The same runs with the grammar of an earlier revision (BASE_REV, by default the one before
# the grammar read the syntax of Python 3.8 to 3.14), built once into BUILD_DIR/python-base,
# give the figures before, and each file that parsed without a warning there must give the
# same tree here, on each road (the hash of --trees: rule indexes and token texts). On those
# files of the standard library it also times both grammars, ROUNDS (default 5) runs each,
# and with INSTRUCTIONS=1 counts the instructions of one run of each (callgrind), since on a
# busy machine the times drift by more than the grammars differ.
#
# Last, it lexes both corpora with NEWLINE's predicate where the lexer has it (after the
# first blank) and where the grammar first had it (at the left edge of the rule, where the
# runtime cannot cache the lexer's start state), and prints both times and whether every
# token is the same; this takes a few minutes.
#
#   bench/python-corpus.sh            BUILD_DIR names the build tree (default: build);
#                                     BASE_REV, ROUNDS and INSTRUCTIONS as above
set -euo pipefail
export LC_ALL=C

here=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$here/build}
base_rev=${BASE_REV:-a7c11da2541e214ae376fc332ca2ed704a44b1d7}
stdlib_packages=(libpython3.11-minimal=3.11.2-6+deb12u9 libpython3.11-stdlib=3.11.2-6+deb12u9
                 python3-lib2to3=3.11.2-3 python3-distutils=3.11.2-3 python3.11-venv=3.11.2-6+deb12u9
                 libpython3.11-dev=3.11.2-6+deb12u9)
drivers="$here/third_party/py-corpus"
[ -d "$drivers" ] || bash "$here/scripts/install-deps.sh"

if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
ninja -C "$build" -j6 python_corpus_bench python_lexer_bench >/dev/null
[ -x /usr/bin/time ] || apt-get install -y -qq --no-install-recommends time >/dev/null

# The earlier revision's bench, from a copy of its tree (the checkout is left alone).
base=$build/python-base
if [ "$(cat "$base/revision" 2>/dev/null)" != "$(git -C "$here" rev-parse "$base_rev")" ]; then
  rm -rf "$base"
  mkdir -p "$base/src"
  git -C "$here" archive "$base_rev" | tar -x -C "$base/src"
  ln -s "$here/third_party" "$base/src/third_party"
  cmake -S "$base/src" -B "$base/build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  git -C "$here" rev-parse "$base_rev" >"$base/revision"
fi
ninja -C "$base/build" -j6 python_corpus_bench >/dev/null

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
if ! (cd "$tmp" && apt-get download -qq "${stdlib_packages[@]}" 2>/dev/null); then
  apt-get update -qq
  (cd "$tmp" && apt-get download -qq "${stdlib_packages[@]}" 2>/dev/null)
fi
for deb in "$tmp"/*.deb; do dpkg-deb -x "$deb" "$tmp/root"; done
stdlib="$tmp/root/usr/lib/python3.11"

warnings() { grep -c '^\[PARSE WARNING\]' "$1" || true; }
# The files of a run's warning lines, each once; a "./" before an absolute path is dropped.
warned_files() {
  { grep '^\[PARSE WARNING\]' "$1" || true; } | sed 's/^\[PARSE WARNING\] //; s|^\./\(/\)|\1|; s/:[0-9]*:[0-9]* .*//' |
    sort -u
}

status=0
run() {  # name dir label bench
  local name=$1 dir=$2 label=$3 bench=$4 road flag out
  for road in warm reference; do
    flag=""
    [ "$road" = reference ] && flag=--reference
    out="$tmp/$name.$label.$road"
    /usr/bin/time -f "peak RSS: %M KiB" "$bench" --trees $flag "$dir" >"$out.out" 2>"$out.err"
    awk -v name="$name" -v road="$road" -v label="$label" -v warnings="$(warnings "$out.err")" \
        -v warned="$(warned_files "$out.err" | wc -l)" -v rss="$(grep 'peak RSS' "$out.err")" '
      /^files:/ {files=$2} /^bytes:/ {bytes=$2} /^seconds:/ {seconds=$2} /^failed:/ {failed=$2}
      END {
        printf "%-8s %-6s %-9s %d files, %.1f MB, %.2f s, %.0f files/s, %.2f MB/s, %d failed, %d warnings in %d files, %s\n",
          name, label, road, files, bytes / 1e6, seconds, (seconds > 0 ? files / seconds : 0),
          (seconds > 0 ? bytes / 1e6 / seconds : 0), failed, warnings, warned, rss
      }' "$out.out"
  done
}

compare_roads() {  # name
  local name=$1 prefix="$tmp/$1.after"
  if ! diff <(grep -E '^[0-9a-f]{16} ' "$prefix.warm.out") <(grep -E '^[0-9a-f]{16} ' "$prefix.reference.out") \
       >/dev/null || ! diff <(grep -v 'peak RSS' "$prefix.warm.err") <(grep -v 'peak RSS' "$prefix.reference.err") \
       >/dev/null; then
    echo "$name: trees or warnings DIFFER between the roads" >&2
    status=1
  fi
}

# Each file without a warning before gives the tree it gave then.
compare_trees() {  # name
  local name=$1 road before after clean differ
  for road in warm reference; do
    before="$tmp/$name.before.$road" after="$tmp/$name.after.$road"
    warned_files "$before.err" >"$before.warned"
    grep -E '^[0-9a-f]{16} ' "$before.out" | sort -k2 | join -v1 -1 2 -2 1 -o 1.1,1.2 - "$before.warned" |
      sort -k2 >"$before.clean"
    clean=$(wc -l <"$before.clean")
    differ=$(join -1 2 -2 2 -a1 -e none -o 0,1.1,2.1 "$before.clean" \
               <(grep -E '^[0-9a-f]{16} ' "$after.out" | sort -k2) | awk '$2 != $3' | tee "$before.differ" | wc -l)
    if [ "$differ" -eq 0 ]; then
      printf '%-8s %-9s %d files without a warning before: every tree the same\n' "$name" "$road" "$clean"
    else
      printf '%-8s %-9s %d files without a warning before: %d trees DIFFER, as %s\n' "$name" "$road" "$clean" \
        "$differ" "$(head -3 "$before.differ" | awk '{print $1}' | tr '\n' ' ')" >&2
      status=1
    fi
  done
}

for corpus in stdlib drivers; do
  dir=$stdlib
  [ $corpus = drivers ] && dir=$drivers
  run $corpus "$dir" before "$base/build/bench/python_corpus_bench"
  run $corpus "$dir" after "$build/bench/python_corpus_bench"
  compare_roads $corpus
  compare_trees $corpus
  if grep -q '^\[PARSE WARNING\]' "$tmp/$corpus.after.warm.err"; then
    echo "$corpus: warnings where none are expected" >&2
    status=1
  fi
done
outside=$(warned_files "$tmp/stdlib.after.warm.err" | grep -cv -e "^$stdlib/test/" -e "^$stdlib/lib2to3/" || true)
echo "stdlib outside test directories and lib2to3: $(find "$stdlib" -name '*.py' -not -path "$stdlib/test/*" \
  -not -path "$stdlib/lib2to3/*" | wc -l) files, $outside with warnings"

# Speed where both grammars do the same work: the standard library files without a warning
# before, on the scan's road, the least parse time of ROUNDS alternating runs of each.
rounds=${ROUNDS:-5}
mapfile -t same < <(awk '{print $2}' "$tmp/stdlib.before.warm.clean")
for label in before after; do echo 1e9 >"$tmp/least.$label"; done
for ((round = 0; round < rounds; ++round)); do
  for label in before after; do
    bench="$build/bench/python_corpus_bench"
    [ $label = before ] && bench="$base/build/bench/python_corpus_bench"
    seconds=$("$bench" "${same[@]}" 2>/dev/null | sed -n 's/^seconds: //p')
    awk -v s="$seconds" '{print (s < $1 ? s : $1)}' "$tmp/least.$label" >"$tmp/least.$label.new"
    mv "$tmp/least.$label.new" "$tmp/least.$label"
  done
done
echo "stdlib   ${#same[@]} files without a warning before, least of $rounds runs on the scan's road:" \
  "$(cat "$tmp/least.before") s before, $(cat "$tmp/least.after") s after"
# About four minutes each.
if [ "${INSTRUCTIONS:-0}" = 1 ]; then
  for label in before after; do
    bench="$build/bench/python_corpus_bench"
    [ $label = before ] && bench="$base/build/bench/python_corpus_bench"
    valgrind --tool=callgrind --callgrind-out-file="$tmp/callgrind.$label" "$bench" "${same[@]}" \
      >/dev/null 2>"$tmp/callgrind.$label.err"
    sed -n 's/^==[0-9]*== Collected : /instructions: /p' "$tmp/callgrind.$label.err" >"$tmp/instructions.$label"
  done
  echo "stdlib   ${#same[@]} files without a warning before, on the scan's road:" \
    "$(sed 's/instructions: //' "$tmp/instructions.before") instructions before," \
    "$(sed 's/instructions: //' "$tmp/instructions.after") after"
fi

for corpus in stdlib drivers; do
  dir=$stdlib
  [ $corpus = drivers ] && dir=$drivers
  "$build/bench/python_lexer_bench" "$dir" >"$tmp/lexer.$corpus.out" || status=1
  printf '%-8s lexing: %s s with the predicate after the first blank, %s s at the left edge; %s\n' "$corpus" \
    "$(sed -n 's/^seconds, predicate after the first blank: //p' "$tmp/lexer.$corpus.out")" \
    "$(sed -n 's/^seconds, predicate at the left edge: //p' "$tmp/lexer.$corpus.out")" \
    "$(sed -n 's/^files whose tokens differ: 0$/all tokens the same/p; s/^files whose tokens differ: \([1-9].*\)/tokens DIFFER in \1 files/p' \
       "$tmp/lexer.$corpus.out")"
done
[ $status -eq 0 ] && echo "trees and warnings: the same on both roads, and as before where no warning was"
exit $status
