#!/usr/bin/env bash
# Installs what the build and the tests need, skipping what is present.
# Safe to run again: a second run does nothing but check.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)

debian_packages=(
  cmake ninja-build g++ ccache pkg-config
  antlr4 libantlr4-runtime-dev default-jre-headless uuid-dev
  libtree-sitter-dev libyaml-cpp-dev libpcre2-dev libeigen3-dev libcli11-dev
  libcurl4-openssl-dev libgtest-dev libgmock-dev libjemalloc-dev dpkg-dev patch
)

missing=()
for p in "${debian_packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
# A machine may already have Node.js from elsewhere; Debian's npm would clash with it.
command -v npm >/dev/null 2>&1 || missing+=(nodejs npm)
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# The TypeScript grammar's C sources, pinned: its parser ABI (14) is one the
# Debian tree-sitter runtime accepts (13 to 14).
ts_version=0.23.2
ts_dir="$here/third_party/tree-sitter-typescript"
if [ ! -f "$ts_dir/.version" ] || [ "$(cat "$ts_dir/.version")" != "$ts_version" ]; then
  echo "fetching tree-sitter-typescript $ts_version"
  tmp=$(mktemp -d)
  (cd "$tmp" && npm pack --silent "tree-sitter-typescript@$ts_version" >/dev/null && tar xzf tree-sitter-typescript-*.tgz)
  rm -rf "$ts_dir"
  mkdir -p "$ts_dir/typescript" "$ts_dir/common"
  cp -r "$tmp/package/typescript/src" "$ts_dir/typescript/"
  cp "$tmp/package/common/scanner.h" "$ts_dir/common/"
  cp "$tmp/package/LICENSE" "$ts_dir/" 2>/dev/null || true
  echo "$ts_version" > "$ts_dir/.version"
  rm -rf "$tmp"
fi

# A small sample of real JavaScript, pinned, for the JavaScript grammar's corpus test.
js_corpus_version=1
js_corpus_dir="$here/third_party/js-corpus"
if [ ! -f "$js_corpus_dir/.version" ] || [ "$(cat "$js_corpus_dir/.version")" != "$js_corpus_version" ]; then
  echo "fetching the JavaScript corpus sample"
  tmp=$(mktemp -d)
  rm -rf "$js_corpus_dir"
  mkdir -p "$js_corpus_dir/express" "$js_corpus_dir/mongodb"
  (cd "$tmp" && npm pack --silent express@5.3.0 >/dev/null && tar xzf express-*.tgz && rm -f ./*.tgz)
  cp "$tmp/package/index.js" "$tmp/package/lib/"*.js "$js_corpus_dir/express/"
  rm -rf "$tmp/package"
  (cd "$tmp" && npm pack --silent mongodb@7.8.0 >/dev/null && tar xzf mongodb-*.tgz)
  for f in collection.js connection_string.js error.js index.js; do cp "$tmp/package/lib/$f" "$js_corpus_dir/mongodb/"; done
  cp "$tmp/package/LICENSE.md" "$js_corpus_dir/mongodb/" 2>/dev/null || true
  echo "$js_corpus_version" > "$js_corpus_dir/.version"
  rm -rf "$tmp"
fi

# Real Python, pinned: the MongoDB driver sources of Debian's packages, for the Python
# grammar's corpus test.
py_corpus_version=1
py_corpus_packages=(python3-pymongo=3.11.0-1+deb12u2 python3-motor=2.3.0-3 python3-bson=3.11.0-1+deb12u2
                    python3-gridfs=3.11.0-1+deb12u2)
py_corpus_dir="$here/third_party/py-corpus"
if [ ! -f "$py_corpus_dir/.version" ] || [ "$(cat "$py_corpus_dir/.version")" != "$py_corpus_version" ]; then
  echo "fetching the Python corpus sample"
  tmp=$(mktemp -d)
  if ! (cd "$tmp" && apt-get download -qq "${py_corpus_packages[@]}" 2>/dev/null); then
    apt-get update -qq
    (cd "$tmp" && apt-get download -qq "${py_corpus_packages[@]}" 2>/dev/null)
  fi
  for deb in "$tmp"/*.deb; do dpkg-deb -x "$deb" "$tmp/root"; done
  rm -rf "$py_corpus_dir"
  mkdir -p "$py_corpus_dir"
  for pkg in pymongo motor bson gridfs; do
    cp -r "$tmp/root/usr/lib/python3/dist-packages/$pkg" "$py_corpus_dir/"
  done
  cp "$tmp/root/usr/share/doc/python3-pymongo/copyright" "$py_corpus_dir/COPYRIGHT.pymongo" 2>/dev/null || true
  cp "$tmp/root/usr/share/doc/python3-motor/copyright" "$py_corpus_dir/COPYRIGHT.motor" 2>/dev/null || true
  echo "$py_corpus_version" > "$py_corpus_dir/.version"
  rm -rf "$tmp"
fi

# A small sample of real Go, pinned, for the Go grammar's corpus test: files of the Go
# driver and of the standard library (bench/go-corpus.sh parses both whole).
go_corpus_version=1
go_corpus_dir="$here/third_party/go-corpus"
if [ ! -f "$go_corpus_dir/.version" ] || [ "$(cat "$go_corpus_dir/.version")" != "$go_corpus_version" ]; then
  echo "fetching the Go corpus sample"
  tmp=$(mktemp -d)
  chmod 755 "$tmp"
  (cd "$tmp" && apt-get download -qq golang-1.19-src=1.19.8-2 golang-mongodb-mongo-driver-dev=1.8.4+ds1-3 2>/dev/null ||
     { apt-get update -qq && apt-get download -qq golang-1.19-src=1.19.8-2 golang-mongodb-mongo-driver-dev=1.8.4+ds1-3; })
  dpkg-deb -x "$tmp"/golang-mongodb-mongo-driver-dev_*.deb "$tmp/driver"
  dpkg-deb -x "$tmp"/golang-1.19-src_*.deb "$tmp/std"
  rm -rf "$go_corpus_dir"
  mkdir -p "$go_corpus_dir/driver" "$go_corpus_dir/std"
  (cd "$tmp/driver/usr/share/gocode/src/go.mongodb.org/mongo-driver" &&
     cp --parents mongo/database.go mongo/cursor.go mongo/readpref/readpref.go "$go_corpus_dir/driver/")
  cp "$tmp"/driver/usr/share/doc/golang-mongodb-mongo-driver-dev/copyright "$go_corpus_dir/driver/"
  # Three of these hold valid Go that the grammar once rejected (runes above U+FFFF, a
  # method named make).
  (cd "$tmp/std/usr/share/go-1.19" &&
     cp --parents src/strings/reader.go src/math/big/sqrt.go src/unicode/utf16/utf16_test.go \
       src/embed/internal/embedtest/embed_test.go "$go_corpus_dir/std/")
  cp "$tmp"/std/usr/share/doc/golang-1.19-src/copyright "$go_corpus_dir/std/"
  echo "$go_corpus_version" > "$go_corpus_dir/.version"
  rm -rf "$tmp"
fi

# One source file of the ANTLR runtime, from Debian's source package of the installed
# runtime (pinned) with a patch of ours applied: the build links it in place of the
# archive's own copy. The runtime numbered every prediction context from one counter of
# the process, on the line of memory every prediction step reads, so parsing threads
# took turns at it; nothing outside the runtime can change that.
antlr_version=4.9+dfsg-3
antlr_patch="$here/scripts/patches/antlr4-runtime-context-ids.patch"
antlr_stamp="$antlr_version $(sha1sum "$antlr_patch" | cut -c1-40)"
antlr_dir="$here/third_party/antlr4-runtime-patched"
if [ ! -f "$antlr_dir/.version" ] || [ "$(cat "$antlr_dir/.version")" != "$antlr_stamp" ]; then
  echo "fetching the ANTLR runtime's source package"
  tmp=$(mktemp -d)
  chmod 755 "$tmp"
  # A sources list of its own: the machine's apt configuration is left as it is.
  mkdir -p "$tmp/lists/partial" "$tmp/src"
  echo "deb-src http://deb.debian.org/debian bookworm main" >"$tmp/sources.list"
  apt_src=(-qq -o Dir::Etc::SourceList="$tmp/sources.list" -o Dir::Etc::SourceParts=/dev/null
           -o Dir::State::Lists="$tmp/lists")
  apt-get "${apt_src[@]}" update
  (cd "$tmp/src" && apt-get "${apt_src[@]}" source --download-only "antlr4-cpp-runtime=$antlr_version" 2>/dev/null)
  # apt checked the files against the signed index: the signature of the .dsc is not asked.
  dpkg-source -q --no-check -x "$tmp/src/antlr4-cpp-runtime_$antlr_version.dsc" "$tmp/runtime" >/dev/null
  (cd "$tmp/runtime" && patch -s -p1 <"$antlr_patch")
  rm -rf "$antlr_dir"
  mkdir -p "$antlr_dir"
  cp "$tmp/runtime/runtime/src/atn/PredictionContext.cpp" "$tmp/runtime/LICENSE.txt" "$antlr_dir/"
  echo "$antlr_stamp" >"$antlr_dir/.version"
  rm -rf "$tmp"
fi
