#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
bash "$here/scripts/build.sh"
ctest --test-dir "$here/build" -j "$(nproc)" --output-on-failure --no-tests=error
