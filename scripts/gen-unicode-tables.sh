#!/usr/bin/env bash
# Regenerates src/check/platform/JavaUnicodeTables.cpp from the character data of
# the installed OpenJDK 17 (the platform whose behaviour the tool reproduces). The
# build does not run it; the generated file is committed. Running a single-file
# program needs the JDK (Debian: openjdk-17-jdk-headless), not only the JRE.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
java=${JAVA17:-/usr/lib/jvm/java-17-openjdk-amd64/bin/java}
"$java" "$here/scripts/UnicodeTables.java" > "$here/src/check/platform/JavaUnicodeTables.cpp.tmp"
mv "$here/src/check/platform/JavaUnicodeTables.cpp.tmp" "$here/src/check/platform/JavaUnicodeTables.cpp"
echo "wrote src/check/platform/JavaUnicodeTables.cpp"
