#!/usr/bin/env bash
# Parses real Python with the Python grammar the way the scan parses a file, on the scan's
# road and on the reference road (full LL, prediction cache emptied per file), and prints
# files/s, MB/s, warnings and peak memory of each (every tree is kept, as the scan keeps
# them), then whether both roads give the same trees and warnings. Two corpora:
#   stdlib   the 3.11 standard library of Debian's libpython3.11-minimal, libpython3.11-stdlib,
#            python3-lib2to3, python3-distutils, python3.11-venv and libpython3.11-dev
#   drivers  the MongoDB driver sources that scripts/install-deps.sh fetches
# For the standard library it also checks, with CPython's own parser (bench/python-refusals.py),
# that every warning lies in a statement that uses a construct the grammar refuses on
# purpose, and that those files parse without a warning once the constructs are taken out.
# Last, it lexes both corpora with NEWLINE's predicate where the lexer has it (after the
# first blank) and where the grammar first had it (at the left edge of the rule, where the
# runtime cannot cache the lexer's start state), and prints both times and whether every
# token is the same; this takes a few minutes.
#
#   bench/python-corpus.sh            BUILD_DIR names the build tree (default: build)
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$here/build}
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

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
if ! (cd "$tmp" && apt-get download -qq "${stdlib_packages[@]}" 2>/dev/null); then
  apt-get update -qq
  (cd "$tmp" && apt-get download -qq "${stdlib_packages[@]}" 2>/dev/null)
fi
for deb in "$tmp"/*.deb; do dpkg-deb -x "$deb" "$tmp/root"; done
stdlib="$tmp/root/usr/lib/python3.11"

status=0
run() {  # name dir
  local name=$1 dir=$2 road flag
  for road in warm reference; do
    flag=""
    [ "$road" = reference ] && flag=--reference
    /usr/bin/time -f "peak RSS: %M KiB" "$build/bench/python_corpus_bench" --trees $flag "$dir" \
      >"$tmp/$name.$road.out" 2>"$tmp/$name.$road.err"
    awk -v name="$name" -v road="$road" \
        -v warnings="$(grep -c '^\[PARSE WARNING\]' "$tmp/$name.$road.err" || true)" \
        -v warned="$(grep '^\[PARSE WARNING\]' "$tmp/$name.$road.err" | sed 's/:[0-9]*:[0-9]* .*//' | sort -u | wc -l)" \
        -v rss="$(grep 'peak RSS' "$tmp/$name.$road.err")" '
      /^files:/ {files=$2} /^bytes:/ {bytes=$2} /^seconds:/ {seconds=$2} /^failed:/ {failed=$2}
      END {
        printf "%-8s %-9s %d files, %.1f MB, %.2f s, %.0f files/s, %.2f MB/s, %d failed, %d warnings in %d files, %s\n",
          name, road, files, bytes / 1e6, seconds, (seconds > 0 ? files / seconds : 0),
          (seconds > 0 ? bytes / 1e6 / seconds : 0), failed, warnings, warned, rss
      }' "$tmp/$name.$road.out"
  done
  if ! diff <(grep -E '^[0-9a-f]{16} ' "$tmp/$name.warm.out") <(grep -E '^[0-9a-f]{16} ' "$tmp/$name.reference.out") \
       >/dev/null || ! diff <(grep -v 'peak RSS' "$tmp/$name.warm.err") <(grep -v 'peak RSS' "$tmp/$name.reference.err") \
       >/dev/null; then
    echo "$name: trees or warnings DIFFER between the roads" >&2
    status=1
  fi
}

run stdlib "$stdlib"
run drivers "$drivers"
if grep -q '^\[PARSE WARNING\]' "$tmp/drivers.warm.err"; then
  echo "drivers: warnings where none are expected" >&2
  status=1
fi

refusals="$here/bench/python-refusals.py"
python3 "$refusals" find "$stdlib" >"$tmp/uses.json"
python3 "$refusals" trace "$tmp/uses.json" "$tmp/stdlib.warm.err" || status=1
python3 "$refusals" neutral "$tmp/uses.json" "$stdlib" "$tmp/neutral"
"$build/bench/python_corpus_bench" "$tmp/neutral" >"$tmp/neutral.out" 2>"$tmp/neutral.err"
echo "the same files without the refused constructs: $(grep -c '^\[PARSE WARNING\]' "$tmp/neutral.err" || true) warnings"
grep -q '^\[PARSE WARNING\]' "$tmp/neutral.err" && status=1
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
[ $status -eq 0 ] && echo "trees and warnings: the same on both roads"
exit $status
