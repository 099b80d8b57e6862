#!/usr/bin/env bash
# Writes cmake/hot-text.ld, the linker script that lays out first, and together, the code
# tolvane-check runs when it scans: the kernel maps a binary's code 64 KB around every page a
# process runs, so a function run among cold ones makes all of them resident. The functions
# come in groups by the languages whose scans ran them (those every language runs first), and
# in each group in the order the link gave them; the rest stays where the link puts it.
#
#   bench/hot-text.sh
#
# Runs the build's tolvane-check under callgrind (valgrind) on the fixture projects of one
# language and on cuts of the bench trees (see bench/peer-scan.sh), and reads the build's link
# map (tolvane-check.map) and the binary's symbols; about four minutes on 15 processors. Rerun it when the code a
# scan runs has moved much: a function the script does not name is only laid out with the rest.
# BUILD_DIR names the build tree (default: build).
set -euo pipefail
export LC_ALL=C

here=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$here/build}
out=$here/cmake/hot-text.ld

command -v valgrind >/dev/null 2>&1 || { echo "hot-text: needs valgrind (apt-get install valgrind)" >&2; exit 2; }
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
ninja -C "$build" -j 8 tolvane-check >/dev/null
bin=$build/tolvane-check
map=$build/tolvane-check.map
[ -f "$map" ] || { echo "hot-text: no link map at $map" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The training runs, "LANGUAGE FOLDER" each: every fixture project of one language, and the
# bench trees (the big ones cut).
runs=$work/runs
: >"$runs"
for dir in "$here"/tests/fixtures/*/; do
  case $(basename "$dir") in
    js-* | javascript-*) echo "javascript $dir" ;;
    ts-*) echo "typescript $dir" ;;
    java-*) echo "java $dir" ;;
    python-*) echo "python $dir" ;;
    go-*) echo "go $dir" ;;
    dotnet-*) echo "dotnet $dir" ;;
  esac >>"$runs"
done
tree() { bash "$here/bench/peer-scan.sh" dir "$1"; }
java_base=$(tree java-base)
pymongo16=$(tree pymongo16)
mkdir -p "$work/java/src/main/java/java/util" "$work/python"
cp "$java_base/pom.xml" "$work/java/"
cp -r "$java_base/src/main/java/java/util/concurrent" "$work/java/src/main/java/java/util/"
cp -r "$pymongo16/copy01" "$pymongo16/requirements.txt" "$work/python/"
cat >>"$runs" <<EOF
javascript $(tree npm-drivers)
javascript $(tree npm-apps)
typescript $(tree ts-mongodb)
go $(tree go-driver)
python $work/python
java $work/java
EOF

# Each run's functions, "LANGUAGE<tab>NAME" (callgrind marks a recursion's levels with 'N).
train() {
  local language=$1 dir=$2 to=$3
  (cd "$dir" && valgrind --tool=callgrind --callgrind-out-file="$to.out" --compress-strings=no "$bin" \
     >/dev/null 2>"$to.log") || true
  sed -n "s/^fn=//p" "$to.out" | sed "s/'[0-9]*\$//" | sort -u | awk -v l="$language" '{print l "\t" $0}' >"$to.ran"
}
export -f train
export bin
awk '{print $1, $2, "'"$work"'/run" NR}' "$runs" | xargs -P "$(nproc)" -L 1 bash -c 'train "$@"' _
cat "$work"/run*.ran >"$work/ran"

nm -S -C --defined-only "$bin" >"$work/symbols"

# The sections that hold ran functions, "GROUP<tab>ORDER<tab>PATTERN<tab>LANGUAGES".
awk -F '\t' -v ranFile="$work/ran" -v mapFile="$map" -v symbolsFile="$work/symbols" '
  function hex(s,   v, i) {
    sub(/^0x/, "", s); v = 0
    for (i = 1; i <= length(s); i++) v = v * 16 + index("0123456789abcdef", substr(s, i, 1)) - 1
    return v
  }
  function has(m, b) { return int(m / b) % 2 == 1 }
  BEGIN {
    nLang = split("javascript typescript java python go dotnet", langs, " ")
    for (i = 1; i <= nLang; i++) bit[langs[i]] = 2 ^ (i - 1)
    # A function by its name without the suffixes of clones: callgrind does not always name them.
    clone = " \\[clone [^]]*\\]"
    while ((getline line < ranFile) > 0) {
      split(line, f, "\t")
      if (!(f[1] in bit)) continue
      name = f[2]; gsub(clone, "", name)
      if (!has(ran[name] + 0, bit[f[1]])) ran[name] += bit[f[1]]
    }
    # The input sections of the code, in address order.
    inText = 0; pending = ""; n = 0
    while ((getline line < mapFile) > 0) {
      if (line ~ /^\.text/) { inText = 1; continue }
      if (line ~ /^\./) inText = 0
      if (!inText) continue
      if (line ~ /^ \.text[^ ]*$/) { pending = substr(line, 2); continue }
      c = split(line, w, " +")
      if (line ~ /^ \.text/ && c >= 5) { name = w[2]; addr = w[3]; size = w[4]; obj = w[5] }
      else if (pending != "" && line ~ /^ +0x/ && c >= 4) { name = pending; addr = w[2]; size = w[3]; obj = w[4] }
      else { pending = ""; continue }
      pending = ""
      n++; secName[n] = name; secObj[n] = obj; secAt[n] = hex(addr); secEnd[n] = secAt[n] + hex(size)
    }
    # Every ran function marks the section that holds it with its languages.
    while ((getline line < symbolsFile) > 0) {
      if (!match(line, /^[0-9a-f]+ [0-9a-f]+ [tTwW] /)) continue
      fname = substr(line, RLENGTH + 1); gsub(clone, "", fname)
      if (!(fname in ran)) continue
      a = hex(substr(line, 1, index(line, " ") - 1))
      lo = 1; hi = n
      while (lo < hi) { mid = int((lo + hi + 1) / 2); if (secAt[mid] <= a) lo = mid; else hi = mid - 1 }
      if (n == 0 || secAt[lo] > a || a >= secEnd[lo]) continue
      if (secName[lo] ~ /^\.text\.(unlikely|startup|exit)/) continue
      for (i = 1; i <= nLang; i++)
        if (has(ran[fname], bit[langs[i]]) && !has(marks[lo] + 0, bit[langs[i]])) marks[lo] += bit[langs[i]]
    }
    for (i = 1; i <= n; i++) {
      if (!(i in marks)) continue
      m = marks[i]; k = 0; names = ""
      for (j = 1; j <= nLang; j++)
        if (has(m, bit[langs[j]])) { k++; names = names (names == "" ? "" : ", ") langs[j] }
      name = secName[i]; obj = secObj[i]
      if (name == ".text") {
        # A whole object'"'"'s code: an archive built without function sections.
        if (match(obj, /\(.*\)$/)) {
          archive = substr(obj, 1, RSTART - 1); sub(/.*\//, "", archive)
          spec = "*" archive ":" substr(obj, RSTART + 1, RLENGTH - 2) "(.text)"
        } else { sub(/.*\//, "", obj); spec = "*" obj "(.text)" }
      } else spec = "*(" name ")"
      # Groups: more languages first, then by their set; in a group, the order of the link.
      printf "%d %03d\t%08d\t%s\t%s\n", nLang - k, m, i, spec, names
    }
  }' | sort -t "$(printf '\t')" -k1,1 -k2,2 | awk -F '\t' '
  BEGIN {
    print "/* Generated by bench/hot-text.sh: the code scans run, laid out first and together. */"
    print "SECTIONS"
    print "{"
    print "  .text.hot :"
    print "  {"
  }
  $1 != group { group = $1; printf "    /* %s */\n", $4 }
  !($3 in written) { written[$3] = 1; print "    " $3 }
  END {
    print "  }"
    print "}"
    print "INSERT BEFORE .text;"
  }' >"$work/hot-text.ld"
mv "$work/hot-text.ld" "$out"
echo "wrote $out: $(grep -c '^    \*' "$out") sections"
