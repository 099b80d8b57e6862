# Helpers shared by the bench scripts (sourced, never run): the pinned corpora they fetch, kept
# once in CORPUS_CACHE (default /tmp/tolvane-corpora), the JDK sources and the pinned ast-grep
# peer. The packages are corpora and tools for the benches, never dependencies of the build.

corpus_cache=${CORPUS_CACHE:-/tmp/tolvane-corpora}

# The pinned Debian packages of the driver corpora.
go_driver_deb=golang-mongodb-mongo-driver-dev=1.8.4+ds1-3
pymongo_debs=(python3-pymongo=3.11.0-1+deb12u2 python3-bson=3.11.0-1+deb12u2 python3-gridfs=3.11.0-1+deb12u2)
motor_deb=python3-motor=2.3.0-3
jdk_source_deb=openjdk-17-source=17.0.19+10-1~deb12u2
# The pinned npm packages of the driver and of Mongoose.
mongodb_npm=mongodb@7.8.0
mongoose_npm=mongoose@9.13.6
ast_grep_version=0.51.3

# Name of a cache entry: "@scope/name@1.0" -> "scope_name", "pkg=1.0" -> "pkg".
# A binary named relative to where the script was started, made absolute: the scans run it
# from inside each tree.
absolute_path() { case $1 in /*) echo "$1" ;; *) echo "$PWD/$1" ;; esac; }

corpus_name() { local n=${1%=*}; n=${n%@*}; n=${n#@}; echo "${n//\//_}"; }

# fetch_deb DEST PKG=VERSION...: the packages' files unpacked into DEST (the .deb files cached).
fetch_deb() {
  local dest=$1; shift
  mkdir -p "$corpus_cache/debs" "$dest"
  (cd "$corpus_cache/debs" && apt-get download -qq "$@" 2>/dev/null) ||
    { apt-get update -qq && (cd "$corpus_cache/debs" && apt-get download -qq "$@"); }
  local spec
  for spec in "$@"; do
    local pkg=${spec%=*} version=${spec#*=}
    dpkg-deb -x "$corpus_cache/debs/${pkg}_${version//:/%3a}_"*.deb "$dest"
  done
}

# fetch_npm NAME@VERSION: prints the folder of the unpacked package, fetched with `npm pack`
# once. Callers that change files copy them first.
fetch_npm() {
  local dir; dir=$corpus_cache/npm-$(corpus_name "$1")
  if [ ! -f "$dir/.done" ] ||
     [ "$(sed -n 's/^ *"version": *"\([^"]*\)".*/\1/p' "$dir/package/package.json" | head -n 1)" != "${1##*@}" ]; then
    rm -rf "$dir" && mkdir -p "$dir"
    (cd "$dir" && npm pack --silent "$1" >/dev/null 2>&1 && tar -xzf ./*.tgz && rm -f ./*.tgz) ||
      { echo "cannot fetch $1" >&2; return 1; }
    touch "$dir/.done"
  fi
  echo "$dir/package"
}

# fetch_debs_once NAME PKG=VERSION...: prints a folder holding the packages' files, unpacked once.
fetch_debs_once() {
  local name=$1; shift
  local dir=$corpus_cache/deb-$name
  if [ "$(cat "$dir/.done" 2>/dev/null)" != "$*" ]; then
    rm -rf "$dir"
    fetch_deb "$dir/root" "$@"
    echo "$*" >"$dir/.done"
  fi
  echo "$dir/root"
}

# The JDK 17 sources of the pinned openjdk-17-source package.
pinned_jdk_src_zip() {
  local root; root=$(fetch_debs_once jdk17-source "$jdk_source_deb")
  echo "$root/usr/lib/jvm/openjdk-17/lib/src.zip"
}

# The JDK 17 sources: those installed (openjdk-17-source), or else the pinned package's.
jdk_src_zip() {
  local candidate
  for candidate in /usr/lib/jvm/java-17-openjdk-*/lib/src.zip /usr/lib/jvm/openjdk-17/lib/src.zip; do
    if [ -f "$candidate" ]; then
      echo "$candidate"
      return
    fi
  done
  pinned_jdk_src_zip
}

# Prints the native ast-grep binary, installed once under BENCH_TOOLS (default BUILD/bench-tools):
# the npm wrapper would add node's start-up to every run.
ast_grep_bin() {
  local tools=${BENCH_TOOLS:-$1/bench-tools}
  local bin=$tools/node_modules/@ast-grep/cli-linux-x64-gnu/ast-grep
  if [ ! -x "$bin" ] || ! "$bin" --version 2>/dev/null | grep -qx "ast-grep $ast_grep_version"; then
    mkdir -p "$tools"
    (cd "$tools" && npm install --silent --no-audit --no-fund --ignore-scripts "@ast-grep/cli@$ast_grep_version" >/dev/null)
  fi
  echo "$bin"
}

ensure_time() {
  [ -x /usr/bin/time ] || apt-get install -y -qq --no-install-recommends time >/dev/null
}

# copy_sources FROM TO EXT...: the files under FROM whose names end in one of the extensions,
# copied to the same relative paths under TO.
copy_sources() {
  local from=$1 to=$2; shift 2
  local find_args=() ext
  for ext in "$@"; do
    [ ${#find_args[@]} -gt 0 ] && find_args+=(-o)
    find_args+=(-name "*.$ext")
  done
  mkdir -p "$to"
  (cd "$from" && find . -type f \( "${find_args[@]}" \) -print0 | xargs -0 -r cp --parents -t "$to")
}

# The Go driver of Debian's package as a Go module in DEST (417 files).
go_driver_project() {
  local root; root=$(fetch_debs_once go-driver "$go_driver_deb")
  mkdir -p "$1"
  cp -r "$root/usr/share/gocode/src/go.mongodb.org/mongo-driver/." "$1/"
  [ -f "$1/go.mod" ] || printf 'module go.mongodb.org/mongo-driver\n\ngo 1.19\n' >"$1/go.mod"
}

# The dist-packages folder of Debian's PyMongo, bson, gridfs and Motor.
python_drivers_dist() {
  echo "$(fetch_debs_once python-drivers "${pymongo_debs[@]}" "$motor_deb")/usr/lib/python3/dist-packages"
}

# jdk_project ZIP TREE DEST: a Maven project of the JDK sources under TREE (java.base, or
# java.base/java/util), where every file imports a driver type so that the import gate lets it
# through.
jdk_project() {
  local zip=$1 tree=$2 dest=$3 unpacked
  unpacked=$(mktemp -d)
  unzip -q "$zip" "$tree/*" -d "$unpacked"
  mkdir -p "$dest/src/main"
  mv "$unpacked/$tree" "$dest/src/main/java"
  rm -rf "$unpacked"
  echo '<project/>' >"$dest/pom.xml"
  # The import goes right after the package declaration of every file.
  find "$dest/src" -name '*.java' -print0 |
    xargs -0 -P 4 -n 200 sed -i '0,/^package .*;/s//&\nimport com.mongodb.client.MongoCollection;/'
}

# ts_src_project NAME@VERSION DEST: the package's own TypeScript sources (src/) as a project.
ts_src_project() {
  local package; package=$(fetch_npm "$1")
  mkdir -p "$2"
  cp -r "$package/src" "$2/src"
  echo '{ "name": "bench", "version": "1.0.0" }' >"$2/package.json"
}
