#!/usr/bin/env bash
# Scans a Maven project whose one Java file holds a 20,000-link call chain; the chain
# pass should stay linear in the chain's length (a few seconds, not minutes).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/src/main/java"
cp "$here/tests/fixtures/java-maven-sync/pom.xml" "$work/"
python3 -c "print('import com.mongodb.client.model.Filters;\nclass D { Object y = Filters.eq(a)' + '.b()' * 20000 + '; }')" \
  > "$work/src/main/java/D.java"
cd "$work"
time "$here/build/tolvane-check" || true
