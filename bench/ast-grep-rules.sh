#!/usr/bin/env bash
# Writes an ast-grep rule file with one rule per rule of the built-in Java packs, the
# nearest ast-grep shape of each: `$R.member($$$)` for a member call, `new Short($$$)`
# where the member is the class itself (creations and annotations), for comparison only.
#
#   bench/ast-grep-rules.sh OUT.yml
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
out=$1
awk '
  function flush() {
    if (id == "") return
    n = split(type, parts, ".")
    short = parts[n]
    if (member == "" || member == short) pattern = "new " short "($$$)"
    else pattern = "$R." member "($$$)"
    if (count++) print "---"
    printf "id: %s\nlanguage: java\nseverity: warning\nmessage: %s\nrule:\n  pattern: \"%s\"\n", id, id, pattern
    id = ""; type = ""; member = ""
  }
  FNR == 1 { flush() }
  /^---/ { flush(); next }
  /^id: / { id = $2; gsub(/"/, "", id) }
  /^type: / { type = $2; gsub(/"/, "", type) }
  /^member: / { member = $2; gsub(/"/, "", member) }
  END { flush() }
' "$here/resources/java/mongodb/sdk.yaml" "$here/resources/java/mongodb/spring.yaml" > "$out"
