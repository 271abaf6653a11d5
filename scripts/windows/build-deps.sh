#!/usr/bin/env bash
# Cross-builds Kelvora's Windows dependencies from Debian's own source packages with MinGW-w64,
# into a cache outside the work tree: ~/.cache/kelvora-windows/<recipe digest>/prefix.
# The folder's digest covers the toolchain file and the compiler; each step's stamp carries the
# digest of its own recipe, so a machine builds a dependency once and again only when its recipe
# changes. Prints the prefix on its last line.
#
#   scripts/windows/build-deps.sh [--jobs N]
set -euo pipefail

HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
TOOLCHAIN="$HERE/mingw-w64-x86_64.cmake"
JOBS=6
while [ $# -gt 0 ]; do
  case "$1" in
    --jobs) JOBS="$2"; shift 2 ;;
    *) echo "build-deps.sh: unknown argument $1" >&2; exit 2 ;;
  esac
done

TRIPLET=x86_64-w64-mingw32
CXX="$TRIPLET-g++-posix"
digest="$( (cat "$TOOLCHAIN"; "$CXX" --version | head -1) | sha256sum | cut -c1-16)"
CACHE_ROOT="${KELVORA_WINDOWS_CACHE:-$HOME/.cache/kelvora-windows}"
CACHE="$CACHE_ROOT/$digest"
PREFIX="$CACHE/prefix"
SRC="$CACHE_ROOT/sources"
LOGS="$CACHE/logs"
STAMPS="$CACHE/stamps"
mkdir -p "$PREFIX" "$SRC" "$LOGS" "$STAMPS" "$CACHE/build"

started_all=$(date +%s)
say() { echo "[windows-deps] $*"; }

# run_step <step> <package> <command...>: runs once per recipe (a stamp named by the digest of
# the command's function and of the build files in deps/<step>, if any, marks success), logs to a
# file and names the package and the log when it fails.
run_step() {
  local step="$1" package="$2"
  shift 2
  local recipe
  recipe="$( (declare -f "$1" || echo "$*"
    if [ -d "$HERE/deps/$step" ]; then cat "$HERE/deps/$step"/*; fi) | sha256sum | cut -c1-12)"
  local stamp="$STAMPS/$step.$recipe"
  if [ -f "$stamp" ]; then
    say "$step: already built"
    return 0
  fi
  local log="$LOGS/$step.log" t0
  t0=$(date +%s)
  say "$step ($package) ..."
  # errexit inside a subshell of its own: any failing command of the recipe fails the step.
  local status=0
  set +e
  (set -e; "$@") >"$log" 2>&1
  status=$?
  set -e
  if [ "$status" -ne 0 ]; then
    say "FAILED: $step of package $package; log: $log"
    tail -n 30 "$log" >&2
    exit 1
  fi
  # Warnings of the step reach the console, not only its log.
  grep '^\[windows-deps\] WARNING' "$log" || true
  rm -f "$STAMPS/$step".*
  touch "$stamp"
  say "$step done in $(($(date +%s) - t0)) s"
}

# Debian's sources need a deb-src entry for the same suites as the binary packages.
ensure_deb_src() {
  local list=/etc/apt/sources.list.d/kelvora-deb-src.sources
  [ -f "$list" ] && return 0
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo=sudo
  say "adding the deb-src entry $list"
  local tmp
  tmp="$(mktemp)"
  # Same URIs, suites and components as the deb entries of the .sources files.
  for f in /etc/apt/sources.list.d/*.sources; do
    [ "$f" = "$list" ] && continue
    awk 'BEGIN { RS=""; ORS="\n\n" } /Types:[^\n]*deb/ && /debian/ {
           sub(/Types:[^\n]*/, "Types: deb-src"); print }' "$f"
  done >"$tmp"
  if [ -f /etc/apt/sources.list ]; then
    grep -E '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' >"$tmp.list" || true
    [ -s "$tmp.list" ] && $sudo cp "$tmp.list" /etc/apt/sources.list.d/kelvora-deb-src.list
    rm -f "$tmp.list"
  fi
  $sudo cp "$tmp" "$list"
  rm -f "$tmp"
  $sudo apt-get -o DPkg::Lock::Timeout=600 update -qq
}

# fetch_source <package>: unpacks Debian's source package (patches applied) once into $SRC.
fetch_source() {
  local package="$1"
  if [ -f "$SRC/$package.dir" ] && [ -d "$(cat "$SRC/$package.dir")" ]; then return 0; fi
  ensure_deb_src
  # A mirror may hold only some versions' sources: the newest that can be fetched is taken.
  if ! (cd "$SRC" && apt-get source -qq "$package"); then
    local version fetched=""
    for version in $(apt-cache showsrc "$package" | awk '/^Version:/ { print $2 }' | sort -rVu); do
      if (cd "$SRC" && apt-get source -qq "$package=$version"); then fetched="$version"; break; fi
    done
    [ -n "$fetched" ] || { echo "no version of the source package $package can be fetched" >&2; return 1; }
    say "WARNING: the newest source of $package could not be fetched; using $fetched"
  fi
  local dir
  dir="$(find "$SRC" -maxdepth 1 -type d -name "$package-*" | sort | tail -1)"
  [ -n "$dir" ] || { echo "no source folder for $package" >&2; return 1; }
  echo "$dir" >"$SRC/$package.dir"
}
source_dir() { cat "$SRC/$1.dir"; }

cmake_cross() {
  cmake -G Ninja -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" -DKELVORA_WINDOWS_PREFIX="$PREFIX" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$PREFIX" -DBUILD_SHARED_LIBS=OFF "$@"
}

# --- Qt 6.4 qtbase: Core, Gui, Widgets, static, with the Windows platform plugin -----------------
build_qtbase() {
  local src build="$CACHE/build/qtbase"
  src="$(source_dir qt6-base)"
  rm -rf "$build"
  # The host tools (moc, rcc, uic) come from Debian's Linux Qt of the same version.
  # The Debian source drops wintab.h (tablet events) and the static platform plugin cannot link
  # the DirectWrite 3 font database, so both are off; Direct2D is not needed.
  cmake_cross -S "$src" -B "$build" \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF \
    -DFEATURE_opengl=OFF -DINPUT_opengl=no -DFEATURE_dbus=OFF -DFEATURE_sql=OFF \
    -DFEATURE_network=OFF -DFEATURE_printsupport=OFF -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF \
    -DFEATURE_tabletevent=OFF -DFEATURE_directwrite3=OFF -DFEATURE_direct2d=OFF \
    -DFEATURE_icu=OFF -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF \
    -DFEATURE_system_harfbuzz=OFF -DFEATURE_system_freetype=OFF -DFEATURE_system_libpng=OFF \
    -DFEATURE_system_jpeg=OFF -DFEATURE_system_doubleconversion=OFF -DFEATURE_system_md4c=OFF \
    -DFEATURE_sql_sqlite=OFF -DFEATURE_testlib=ON
  cmake --build "$build" -j"$JOBS"
  cmake --install "$build"
}

# --- libcurl with Schannel (the Windows TLS and certificate store) --------------------------------
build_curl() {
  local build="$CACHE/build/curl"
  rm -rf "$build"
  cmake_cross -S "$(source_dir curl)" -B "$build" -DCURL_STATICLIB=ON -DBUILD_CURL_EXE=OFF \
    -DBUILD_TESTING=OFF -DCURL_USE_SCHANNEL=ON -DCURL_USE_OPENSSL=OFF -DCURL_USE_LIBSSH2=OFF \
    -DUSE_LIBIDN2=OFF -DUSE_NGHTTP2=OFF -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF -DCURL_ZLIB=ON \
    -DCURL_DISABLE_LDAP=ON -DHTTP_ONLY=ON -DENABLE_UNICODE=ON -DENABLE_MANUAL=OFF
  cmake --build "$build" -j"$JOBS"
  cmake --install "$build"
}

# --- libjpeg (JPEG encoding of images sent to the model) ----------------------------------------
# Static Qt carries its own libjpeg-turbo for its JPEG plugin, and a second copy of the same
# symbols with another JPEG_LIB_VERSION would break both. The program encodes through Qt's copy:
# its headers go into the prefix.
install_qt_jpeg_headers() {
  local src
  src="$(source_dir qt6-base)/src/3rdparty/libjpeg/src"
  local h
  for h in jpeglib.h jmorecfg.h jerror.h jconfig.h; do
    install -D -m 644 "$src/$h" "$PREFIX/include/qt-bundled-jpeg/$h"
  done
}

# --- libzip and pugixml (DOCX text) ----------------------------------------------------------------
build_libzip() {
  local build="$CACHE/build/libzip"
  rm -rf "$build"
  cmake_cross -S "$(source_dir libzip)" -B "$build" -DENABLE_BZIP2=OFF -DENABLE_LZMA=OFF \
    -DENABLE_ZSTD=OFF -DENABLE_GNUTLS=OFF -DENABLE_OPENSSL=OFF -DENABLE_MBEDTLS=OFF \
    -DENABLE_WINDOWS_CRYPTO=OFF -DENABLE_COMMONCRYPTO=OFF -DBUILD_TOOLS=OFF -DBUILD_REGRESS=OFF \
    -DBUILD_EXAMPLES=OFF -DBUILD_DOC=OFF
  cmake --build "$build" -j"$JOBS"
  cmake --install "$build"
}

build_pugixml() {
  local build="$CACHE/build/pugixml"
  rm -rf "$build"
  cmake_cross -S "$(source_dir pugixml)" -B "$build" -DPUGIXML_BUILD_TESTS=OFF
  cmake --build "$build" -j"$JOBS"
  cmake --install "$build"
}

# --- MuPDF (PDF text and scanned pages) with jbig2dec and OpenJPEG ------------------------------
build_openjpeg() {
  local build="$CACHE/build/openjpeg"
  rm -rf "$build"
  cmake_cross -S "$(source_dir openjpeg2)" -B "$build" -DBUILD_CODEC=OFF -DBUILD_TESTING=OFF \
    -DBUILD_DOC=OFF -DBUILD_JPIP=OFF -DBUILD_JAVA=OFF -DBUILD_STATIC_LIBS=ON
  cmake --build "$build" -j"$JOBS"
  cmake --install "$build"
}

build_jbig2dec() {
  local build="$CACHE/build/jbig2dec"
  rm -rf "$build"
  cmake_cross -S "$HERE/deps/jbig2dec" -B "$build" -DJBIG2DEC_SOURCE="$(source_dir jbig2dec)"
  cmake --build "$build" -j"$JOBS"
  cmake --install "$build"
}

build_mupdf() {
  local build="$CACHE/build/mupdf" qt_3rdparty
  qt_3rdparty="$(source_dir qt6-base)/src/3rdparty"
  rm -rf "$build"
  cmake_cross -S "$HERE/deps/mupdf" -B "$build" -DMUPDF_SOURCE="$(source_dir mupdf)" \
    -DQT_FREETYPE_INCLUDE="$qt_3rdparty/freetype/include" \
    -DQT_HARFBUZZ_INCLUDE="$qt_3rdparty/harfbuzz-ng/src" \
    -DQT_JPEG_INCLUDE="$PREFIX/include/qt-bundled-jpeg" \
    -DOPENJPEG_INCLUDE="$(find "$PREFIX/include" -maxdepth 1 -name 'openjpeg-*' | sort | tail -1)"
  cmake --build "$build" -j"$JOBS"
  cmake --install "$build"
}

# --- cpp-httplib, the loopback fake provider of the tests: its header-only form -----------------
install_httplib() {
  install -D -m 644 "$(source_dir cpp-httplib)/httplib.h" "$PREFIX/include/httplib.h"
}

# The cross compilers, Wine and zlib for MinGW come as Debian packages.
ensure_packages() {
  local missing=() p
  for p in g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix libz-mingw-w64-dev dpkg-dev patch \
    cmake ninja-build qt6-base-dev qt6-base-dev-tools qt6-translations-l10n wine64 xvfb xauth; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo=sudo
  say "installing ${missing[*]}"
  DEBIAN_FRONTEND=noninteractive $sudo apt-get -o DPkg::Lock::Timeout=600 install -y -qq \
    --no-install-recommends "${missing[@]}"
}

say "toolchain $digest, cache $CACHE, $JOBS jobs"
ensure_packages
for package in qt6-base curl libzip pugixml cpp-httplib openjpeg2 jbig2dec mupdf; do
  run_step "$package-source" "$package" fetch_source "$package"
done
run_step qtbase qt6-base build_qtbase
run_step curl curl build_curl
run_step qt-jpeg-headers qt6-base install_qt_jpeg_headers
run_step libzip libzip build_libzip
run_step pugixml pugixml build_pugixml
run_step openjpeg openjpeg2 build_openjpeg
run_step jbig2dec jbig2dec build_jbig2dec
run_step mupdf mupdf build_mupdf
run_step httplib cpp-httplib install_httplib

say "all dependencies ready in $(($(date +%s) - started_all)) s"
echo "$PREFIX"
