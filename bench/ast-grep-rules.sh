#!/usr/bin/env bash
# Writes an ast-grep rule file with one rule per enabled built-in rule of a language, the
# nearest ast-grep shape of each, for comparison only:
#   a member             `$R.member($$$)`, a dotted member as its chain of calls (JavaScript,
#                        TypeScript) or an assignment of an attribute (Python); with a pattern,
#                        the call's text must also match it
#   a type alone         `new Short($$$)` for a class, `$R.short($$$)` for a function
#   the type "object"    the pattern's text in an object literal or an argument list
# Java keeps its own shapes: `new Short($$$)` where the member is the class itself (creations
# and annotations). A Go call pattern sits in a function body (bare, it reads as a type
# conversion), and Rust's regular expressions have no look-around, so it is dropped.
#
#   bench/ast-grep-rules.sh OUT.yml [java|go|javascript|typescript|python]    default: java
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
out=$1
language=${2:-java}

if [ "$language" = java ]; then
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
  exit 0
fi

case $language in
  go) packs=(go.yaml) ;;
  python) packs=(python.yaml) ;;
  javascript) packs=(javascript.yaml javascript/mongodb/sdk.yaml javascript/mongoose/sdk.yaml) ;;
  typescript) packs=(typescript.yaml javascript/mongodb/sdk.yaml javascript/mongoose/sdk.yaml) ;;
  *) echo "unknown language: $language" >&2; exit 2 ;;
esac
python3 -c 'import yaml' 2>/dev/null || apt-get install -y -qq --no-install-recommends python3-yaml >/dev/null
python3 - "$language" "$out" "${packs[@]/#/$here/resources/}" <<'EOF'
import json, re, sys, yaml

language, out, packs = sys.argv[1], sys.argv[2], sys.argv[3:]
# Where the type "object" looks for its pattern: object literals and argument texts.
text_kinds = {"go": ["literal_value", "argument_list"], "python": ["dictionary", "argument_list"],
              "javascript": ["object", "arguments"], "typescript": ["object", "arguments"]}[language]

def skip_group(p, i):
    """Index just past the group that opens at p[i]."""
    depth = 0
    while i < len(p):
        c = p[i]
        if c == "\\":
            i += 2
            continue
        if c == "[":
            i = skip_class(p, i)
            continue
        if c == "(":
            depth += 1
        elif c == ")":
            depth -= 1
            if depth == 0:
                return i + 1
        i += 1
    return i

def skip_class(p, i):
    """Index just past the character class that opens at p[i]."""
    i += 1
    if i < len(p) and p[i] == "^":
        i += 1
    if i < len(p) and p[i] == "]":
        i += 1
    while i < len(p) and p[i] != "]":
        i += 2 if p[i] == "\\" else 1
    return i + 1

def regex(pattern):
    """The pattern as a Rust regular expression found anywhere in a node's text."""
    if not re.search(r"\\|\(\?|\[|\.\*", pattern):
        # Plain text, compared without blanks: allow them around the punctuation.
        return "".join(r"\s*" + re.escape(c) + r"\s*" if c in ":=,(" else re.escape(c) for c in pattern)
    kept, i = [], 0
    while i < len(pattern):
        if pattern.startswith(("(?=", "(?!", "(?<=", "(?<!"), i):
            i = skip_group(pattern, i)
        elif pattern[i] == "\\":
            kept.append(pattern[i:i + 2]); i += 2
        elif pattern[i] == "[":
            j = skip_class(pattern, i); kept.append(pattern[i:j]); i = j
        else:
            kept.append(pattern[i]); i += 1
    return "".join(kept)

def call(member):
    parts = member.split(".")
    if language == "python":
        return "$R." + member + "($$$)" if len(parts) == 1 else "$X = $R." + ".".join(parts)
    return "$R." + "($$$).".join(parts) + "($$$)"

def shape(doc):
    kind, member, pattern = doc.get("type", ""), doc.get("member"), doc.get("pattern")
    if kind == "object":
        return {"any": [{"kind": k} for k in text_kinds], "regex": regex(pattern)}
    if member:
        text = call(member)
        rule = {"pattern": {"context": "func t() { %s }" % text, "selector": "call_expression"}} \
            if language == "go" else {"pattern": text}
        if pattern:
            rule["regex"] = regex(pattern)
        return rule
    short = kind.split(".")[-1]
    if language == "go":
        return {"pattern": short + "{$$$}"}
    if short[:1].isupper():
        return {"pattern": ("new " if language != "python" else "") + short + "($$$)"}
    return {"pattern": "$R." + short + "($$$)"}

rules = []
for pack in packs:
    with open(pack, encoding="utf-8") as f:
        for doc in yaml.safe_load_all(f):
            if not doc or str(doc.get("enabled", "true")).lower() == "false":
                continue
            rules.append({"id": doc["id"], "language": language, "severity": "warning",
                          "message": doc["id"], "rule": shape(doc)})
with open(out, "w", encoding="utf-8") as f:
    f.write("\n---\n".join(json.dumps(rule) for rule in rules) + "\n")
EOF
