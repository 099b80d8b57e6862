#!/usr/bin/env bash
# Parses the JDK's own sources with the Java grammar, the way the scan parses a file
# (UTF-16 input, decision caches cleared after each file), and prints the number of
# files, the syntax errors and the seconds spent parsing.
#
#   bench/java-corpus.sh [src.zip] [module...]     default: the JDK 17 src.zip, java.base
#
# BUILD_DIR names the build tree (default: build). Installs openjdk-17-source when no
# src.zip is given and none is present.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$here/build}

zip=""
if [ $# -gt 0 ] && [[ "$1" == *.zip ]]; then
  zip=$1
  shift
fi
modules=("$@")
[ ${#modules[@]} -gt 0 ] || modules=(java.base)

find_zip() {
  local candidate
  for candidate in /usr/lib/jvm/java-17-openjdk-*/lib/src.zip /usr/lib/jvm/openjdk-17/lib/src.zip; do
    # The JDK package leaves a dangling link when the source package is absent.
    if [ -f "$candidate" ]; then
      echo "$candidate"
      return
    fi
  done
}

if [ -z "$zip" ]; then
  zip=$(find_zip)
  if [ -z "$zip" ]; then
    echo "installing openjdk-17-source"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends openjdk-17-source unzip >/dev/null
    zip=$(find_zip)
  fi
fi
[ -f "$zip" ] || { echo "no JDK src.zip found" >&2; exit 2; }
command -v unzip >/dev/null || apt-get install -y -qq --no-install-recommends unzip >/dev/null

if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$here" -B "$build" -G Ninja >/dev/null
fi
ninja -C "$build" -j6 java_corpus >/dev/null

sources=$(mktemp -d)
trap 'rm -rf "$sources"' EXIT
patterns=()
for module in "${modules[@]}"; do patterns+=("$module/*"); done
unzip -q "$zip" "${patterns[@]}" -d "$sources"

echo "corpus: $zip (${modules[*]})"
"$build/tests/antlr/java/java_corpus" "$sources"
