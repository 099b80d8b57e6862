#!/usr/bin/env bash
# Scans a Maven project made of the JDK's java.util sources, where every file imports a
# driver type so that the import gate lets it through; prints the number of files, the
# findings and the seconds of the scan, then the seconds of parsing alone for comparison.
#
#   bench/java-scan.sh [src.zip]     default: the JDK 17 src.zip (java.base)
#
# BUILD_DIR names the build tree (default: build).
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$here/build}
zip=${1:-}
if [ -z "$zip" ]; then
  for candidate in /usr/lib/jvm/java-17-openjdk-*/lib/src.zip /usr/lib/jvm/openjdk-17/lib/src.zip; do
    if [ -f "$candidate" ]; then
      zip=$candidate
      break
    fi
  done
fi
[ -f "$zip" ] || { echo "no JDK src.zip found (install openjdk-17-source)" >&2; exit 2; }

if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$here" -B "$build" -G Ninja >/dev/null
fi
ninja -C "$build" -j6 tolvane-check java_corpus >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
unzip -q "$zip" 'java.base/java/util/*' -d "$work/unpacked"
mkdir -p "$work/project/src/main/java"
mv "$work/unpacked/java.base/java/util" "$work/project/src/main/java/util"
echo '<project/>' > "$work/project/pom.xml"
# The import goes right after the package declaration of every file.
find "$work/project/src" -name '*.java' -print0 |
  xargs -0 sed -i '0,/^package .*;/s//&\nimport com.mongodb.client.MongoCollection;/'

files=$(find "$work/project/src" -name '*.java' | wc -l)
cd "$work/project"
start=$(date +%s.%N)
status=0
"$build/tolvane-check" > "$work/out.txt" 2> "$work/err.txt" || status=$?
end=$(date +%s.%N)
findings=$(cat "$work/out.txt" "$work/err.txt" | grep -o '^[0-9]* violation(s)' | tail -n 1 | grep -o '^[0-9]*' || true)

echo "files: $files"
echo "findings: ${findings:-0} (exit code $status)"
echo "seconds: $(echo "$end - $start" | bc)"
echo "parsing alone:"
"$build/bench/java_corpus" src/main/java | tail -n 1
