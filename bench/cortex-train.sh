#!/usr/bin/env bash
# Times the novelty training pass (--cortex-train) on generated verdict patches: 100,000
# verdicts half supported, all supported and all unsupported, and a small patch trained
# onto a field file of 20,000 rejects. Prints, for each run, wall and CPU seconds, peak
# memory, the patch's or field's size and the pass's summary line.
#
#   bench/cortex-train.sh [VERDICTS] [DIMENSIONS] [FIELD_REJECTS] [FIELD_DIMENSIONS]
#
# Defaults: 100000 verdicts of 8 components (a patch of that many 256-component vectors
# would pass the reader's limit of 2^26 characters), a field of 20000 rejects of 128.
# The POVM threshold compares every supported vector with every reject, which no
# ordering of the work avoids: it is the one part that grows with their product.
#
# BUILD_DIR names the build tree (default: build).
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$here/build}
verdicts=${1:-100000}
dims=${2:-8}
fieldRejects=${3:-20000}
fieldDims=${4:-128}

if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$here" -B "$build" -G Ninja >/dev/null
fi
ninja -C "$build" -j6 tolvane-check >/dev/null
[ -x /usr/bin/time ] || apt-get install -y -qq --no-install-recommends time >/dev/null
binary=$build/tolvane-check

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# patch FILE COUNT DIMS SUPPORTED_PERCENT: one flow-style entry per line, each at a site
# of its own, components uniform in [-1, 1).
patch() {
  awk -v n="$2" -v d="$3" -v share="$4" 'BEGIN {
    srand(7)
    print "verdicts:"
    for (i = 0; i < n; i++) {
      verdict = (rand() * 100 < share) ? "supported" : "unsupported"
      line = sprintf("- {verdict: %s, sourceFile: svc/m%d.py, line: %d, member: find, exprText: c.find(), vec: [", verdict, i % 997, i)
      for (j = 0; j < d; j++) line = line sprintf("%s%.6f", j ? ", " : "", rand() * 2 - 1)
      print line "]}"
    }
  }' > "$1"
}

run() {
  local name=$1
  shift
  /usr/bin/time -o "$work/time" -f "%e %U %S %M" "$binary" "$@" 2>"$work/err" >/dev/null || true
  read -r wall user sys kb <"$work/time"
  printf '%-34s wall %7.2f s  cpu %7.2f s  peak %7d MB  %s\n' "$name" "$wall" "$(echo "$user + $sys" | bc)" \
    $((kb / 1024)) "$(grep -m1 '^\[cortex-train\]' "$work/err" || true)"
}

cd "$work"
patch half.yaml "$verdicts" "$dims" 50
patch supported.yaml "$verdicts" "$dims" 100
patch unsupported.yaml "$verdicts" "$dims" 0
echo "patches of $verdicts verdicts, $dims components: $(du -m half.yaml | cut -f1) MB each"
for p in half supported unsupported; do
  rm -f field.yaml
  run "$verdicts verdicts, $p" --cortex-train "$p.yaml" --cortex-field field.yaml
done

# A field of many rejects, then a small patch trained onto it: the load, the merge under
# the lock and the save of the whole file.
patch rejects.yaml "$fieldRejects" "$fieldDims" 0
rm -f big.yaml
"$binary" --cortex-train rejects.yaml --cortex-field big.yaml >/dev/null 2>&1
patch small.yaml 10 "$fieldDims" 50
echo "field of $fieldRejects rejects, $fieldDims components: $(du -m big.yaml | cut -f1) MB"
run "10 verdicts onto that field" --cortex-train small.yaml --cortex-field big.yaml
