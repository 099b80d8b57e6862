#!/usr/bin/env bash
# Scans a Maven project made of the JDK's java.util sources (or the whole of java.base with
# JDK_TREE=java.base), where every file imports a driver type so that the import gate lets
# it through: with the built-in packs, then with a JDK rule pack on the scan's road and on
# the reference road. Prints findings, wall and CPU seconds, peak memory (also per MB of
# source) and MB/s of each, whether both roads print the same bytes, ast-grep's figures on
# the same tree with one rule per Java pack rule (all threads and one) and the ratio, and
# the seconds of parsing alone.
#
#   bench/java-scan.sh [src.zip]     default: the JDK 17 src.zip, installed or pinned (bench/corpora.sh)
#
# BUILD_DIR names the build tree (default: build).
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$here/build}
# shellcheck source=bench/corpora.sh
source "$here/bench/corpora.sh"
zip=${1:-$(jdk_src_zip)}
[ -f "$zip" ] || { echo "no JDK src.zip: $zip" >&2; exit 2; }

if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$here" -B "$build" -G Ninja >/dev/null
fi
ninja -C "$build" -j6 tolvane-check java_corpus >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
tree=${JDK_TREE:-java.base/java/util}
jdk_project "$zip" "$tree" "$work/project"

files=$(find "$work/project/src" -name '*.java' | wc -l)
bytes=$(find "$work/project/src" -name '*.java' -print0 | xargs -0 cat | wc -c)
cd "$work/project"
ensure_time

# One scan: its output into out/err.ROAD.NAME, its figures on one line.
scan() {
  local road=$1 name=$2
  shift 2
  local env=()
  [ "$road" = reference ] && env=(TOLVANE_WORKERS=0)
  local status=0
  env "${env[@]}" /usr/bin/time -f '%e %U %M' -o "$work/time" "$build/tolvane-check" "$@" \
    >"$work/out.$road.$name" 2>"$work/err.$road.$name" || status=$?
  # time says "Command exited with non-zero status N" first when the scan finds something.
  read -r wall user peak < <(tail -n 1 "$work/time")
  local findings
  findings=$(grep -o '^[0-9]* violation(s)' "$work/err.$road.$name" | tail -n 1 | grep -o '^[0-9]*' || true)
  printf '%-9s %-8s findings %6s (exit %3s)  wall %7.2f s  cpu %7.2f s  peak %6d MiB  %5.2f MB/s  %4.0f MiB per MB\n' \
    "$road" "$name" "${findings:-0}" "$status" "$wall" "$user" "$((peak / 1024))" "$(echo "$bytes / 1000000 / $wall" | bc -l)" \
    "$(echo "$peak / 1024 / ($bytes / 1000000)" | bc -l)"
}

echo "files: $files, bytes: $bytes"
scan warm builtin
tail -n 1 "$work/time" | cut -d' ' -f1 >"$work/time.builtin"
# The JDK rule pack gives thousands of findings; both roads must print the same bytes.
scan warm jdk "file://$here/bench/rules/jdk/"
scan reference jdk "file://$here/bench/rules/jdk/"
if cmp -s "$work/err.warm.jdk" "$work/err.reference.jdk" && cmp -s "$work/out.warm.jdk" "$work/out.reference.jdk"; then
  echo "output: the same on both roads"
else
  echo "output: DIFFERENT between the roads" >&2
  exit 1
fi
# ast-grep (pinned, for the benchmark only) with one rule per Java pack rule.
ast_grep=$(ast_grep_bin "$build")
bash "$here/bench/ast-grep-rules.sh" "$work/ast-grep-rules.yml"
ours_builtin=$(cat "$work/time.builtin")
for threads in default 1; do
  flags=()
  [ "$threads" = 1 ] && flags=(-j 1)
  /usr/bin/time -f '%e %U %M' -o "$work/time" "$ast_grep" scan "${flags[@]}" \
    -r "$work/ast-grep-rules.yml" . >/dev/null 2>&1 || true
  read -r wall user peak < <(tail -n 1 "$work/time")
  printf 'ast-grep  %-8s threads %-7s  wall %7.2f s  cpu %7.2f s  peak %6d MiB  ours/ast-grep (built-in packs, wall) %.1f\n' \
    "102 rules" "$threads" "$wall" "$user" "$((peak / 1024))" "$(echo "$ours_builtin / $wall" | bc -l)"
done
echo "parsing alone:"
"$build/bench/java_corpus" src/main/java | grep -E '^(seconds|MB/s):' | tr '\n' ' '
echo
