#!/usr/bin/env bash
# Installs what is missing, builds tolvane-check and runs it on the bundled example project.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
bash "$here/scripts/build.sh" tolvane-check
cd "$here/examples/shop"
status=0
"$here/build/tolvane-check" || status=$?
echo "exit code: $status"
