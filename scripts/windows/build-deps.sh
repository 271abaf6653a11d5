#!/usr/bin/env bash
# Cross-builds Kelvora's Windows dependencies from Debian's own source packages with MinGW-w64,
# into a cache outside the work tree: ~/.cache/kelvora-windows/<toolchain digest>/prefix.
# The folder's digest covers the toolchain file and the compiler. A step's stamp carries the
# digest of everything it was built from: its function and the shared helpers it calls, the
# build files in deps/<step>, the Debian versions of its sources and the stamps of the steps it
# builds on. A machine builds a dependency once, and again when any of those change (a security
# update of a source included). The source versions go into prefix/share/kelvora/versions.txt.
# Prints the prefix on its last line.
#
#   scripts/windows/build-deps.sh [--jobs N]      (KELVORA_WINDOWS_JOBS, default 6)
#   KELVORA_WINDOWS_CACHE    the cache (default ~/.cache/kelvora-windows)
#   KELVORA_WINDOWS_SOURCES  a folder of Debian source packages (a source bundle's
#                            debian-sources) to build from instead of the mirror
#
# Another library: its source package in sources.txt, a build_<name> function below (its
# CMake files, if it needs its own, in deps/<step>), and a run_step line naming its sources
# and the steps it builds on. The machinery is steps.sh.
set -euo pipefail

HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
TOOLCHAIN="$HERE/mingw-w64-x86_64.cmake"
JOBS="${KELVORA_WINDOWS_JOBS:-6}"
while [ $# -gt 0 ]; do
  case "$1" in
    --jobs) JOBS="$2"; shift 2 ;;
    *) echo "build-deps.sh: unknown argument $1" >&2; exit 2 ;;
  esac
done
case "$JOBS" in '' | *[!0-9]* | 0) echo "build-deps.sh: --jobs wants a positive number" >&2; exit 2 ;; esac

TRIPLET=x86_64-w64-mingw32
CXX="$TRIPLET-g++-posix"
# shellcheck source=steps.sh
. "$HERE/steps.sh"

# The packages first: the compiler's version is part of the cache's name.
bash "$HERE/install-deps.sh"

digest="$( (cat "$TOOLCHAIN"; "$CXX" --version | head -1) | sha256sum | cut -c1-16)"
CACHE_ROOT="${KELVORA_WINDOWS_CACHE:-$HOME/.cache/kelvora-windows}"
CACHE="$CACHE_ROOT/$digest"
PREFIX="$CACHE/prefix"
SRC="$CACHE_ROOT/sources"
LOGS="$CACHE/logs"
STAMPS="$CACHE/stamps"
mkdir -p "$PREFIX" "$SRC" "$LOGS" "$STAMPS" "$CACHE/build"

# One build at a time on a cache: a second one waits here.
exec 9>"$CACHE_ROOT/lock"
if ! flock -n 9; then
  say "another build holds $CACHE_ROOT/lock; waiting"
  flock 9
fi

started_all=$(date +%s)

# Helpers that recipes call: a step's digest includes each one its function names.
SHARED_HELPERS=(cmake_cross source_dir source_version unpacked_dir static_zlib)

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

# --- zlib, static: Windows has no zlib1.dll ---------------------------------------------------
# Built here rather than taken from MinGW's zlib package, whose import library would make the
# programs need the DLL. Every user of zlib is pointed at this libz.a.
build_zlib() {
  local build="$CACHE/build/zlib"
  rm -rf "$build"
  cmake_cross -S "$HERE/deps/zlib" -B "$build" -DZLIB_SOURCE="$(source_dir zlib)"
  cmake --build "$build" -j"$JOBS"
  cmake --install "$build"
}
static_zlib() {
  echo -DZLIB_USE_STATIC_LIBS=ON -DZLIB_LIBRARY="$PREFIX/lib/libz.a" -DZLIB_INCLUDE_DIR="$PREFIX/include"
}

# --- libcurl with Schannel (the Windows TLS and certificate store) --------------------------------
build_curl() {
  local build="$CACHE/build/curl"
  rm -rf "$build"
  cmake_cross -S "$(source_dir curl)" -B "$build" -DCURL_STATICLIB=ON -DBUILD_CURL_EXE=OFF \
    -DBUILD_TESTING=OFF -DCURL_USE_SCHANNEL=ON -DCURL_USE_OPENSSL=OFF -DCURL_USE_LIBSSH2=OFF \
    -DUSE_LIBIDN2=OFF -DUSE_NGHTTP2=OFF -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF -DCURL_ZLIB=ON \
    -DCURL_DISABLE_LDAP=ON -DHTTP_ONLY=ON -DENABLE_UNICODE=ON -DENABLE_MANUAL=OFF $(static_zlib)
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
    -DBUILD_EXAMPLES=OFF -DBUILD_DOC=OFF $(static_zlib)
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
    -DOPENJPEG_INCLUDE="$(find "$PREFIX/include" -maxdepth 1 -name 'openjpeg-*' | sort | tail -1)" \
    $(static_zlib)
  cmake --build "$build" -j"$JOBS"
  cmake --install "$build"
}

# --- Leptonica and Tesseract (local OCR of images before they leave) -----------------------------
# Tesseract is handed raw 8-bit grey pixels, never a file: Leptonica needs none of its image
# codecs, and without them no second libpng or libjpeg meets the copies inside static Qt. The
# one codec Tesseract asks for, an in-memory PNG of each text line, falls back to BMP, which
# keeps every pixel. Leptonica's notes about the codecs left out (and its bitmap font, which
# only debugging images use) would reach the tools' standard error: they are compiled out.
build_leptonica() {
  local build="$CACHE/build/leptonica"
  rm -rf "$build"
  cmake_cross -S "$(source_dir leptonlib)" -B "$build" -DSW_BUILD=OFF -DBUILD_PROG=OFF \
    -DCMAKE_C_FLAGS="-DMINIMUM_SEVERITY=L_SEVERITY_NONE" \
    -DCMAKE_DISABLE_FIND_PACKAGE_GIF=ON -DCMAKE_DISABLE_FIND_PACKAGE_JPEG=ON \
    -DCMAKE_DISABLE_FIND_PACKAGE_PNG=ON -DCMAKE_DISABLE_FIND_PACKAGE_TIFF=ON \
    -DCMAKE_DISABLE_FIND_PACKAGE_ZLIB=ON -DCMAKE_DISABLE_FIND_PACKAGE_PkgConfig=ON
  cmake --build "$build" -j"$JOBS"
  cmake --install "$build"
}

# No OpenMP, libarchive, libcurl, TIFF, training tools or ScrollView. Upstream's CMake compiles
# the generic dot product with -march=native, which would tie the package to the build
# machine's processor; it gets the flags of Debian's own build instead (the processor-specific
# kernels are chosen at run time either way).
build_tesseract() {
  local build="$CACHE/build/tesseract"
  rm -rf "$build"
  # Upstream links "Ws2_32", which a case-sensitive file system does not find: a linker script
  # of that name points at MinGW's ws2_32.
  mkdir -p "$build/winsock"
  echo 'INPUT(-lws2_32)' >"$build/winsock/libWs2_32.a"
  cmake_cross -S "$(source_dir tesseract)" -B "$build" -DSW_BUILD=OFF -DOPENMP_BUILD=OFF \
    -DBUILD_TRAINING_TOOLS=OFF -DBUILD_TESTS=OFF -DGRAPHICS_DISABLED=ON -DDISABLE_ARCHIVE=ON \
    -DDISABLE_CURL=ON -DENABLE_LTO=OFF -DINSTALL_CONFIGS=OFF \
    -DCMAKE_DISABLE_FIND_PACKAGE_TIFF=ON -DCMAKE_DISABLE_FIND_PACKAGE_OpenMP=ON \
    -DCOMPILER_SUPPORTS_MARCH_NATIVE=OFF -DMARCH_NATIVE_FLAGS="-fopenmp-simd -DOPENMP_SIMD" \
    -DLeptonica_DIR="$PREFIX/lib/cmake/leptonica" -DCMAKE_EXE_LINKER_FLAGS="-L$build/winsock"
  cmake --build "$build" -j"$JOBS"
  cmake --install "$build"
}

# --- cpp-httplib, the loopback fake provider of the tests: its header-only form -----------------
install_httplib() {
  install -D -m 644 "$(source_dir cpp-httplib)/httplib.h" "$PREFIX/include/httplib.h"
}

say "toolchain $digest, cache $CACHE, $JOBS jobs"

# The Debian source packages (scripts/windows/sources.txt): each is fetched, or kept when its
# newest version is there, before any step runs.
ALL_SOURCES=()
while read -r package _; do
  case "$package" in '' | '#'*) continue ;; esac
  ALL_SOURCES+=("$package")
  fetch_source "$package" || { say "FAILED: the source of $package"; exit 1; }
done <"$HERE/sources.txt"
# The former recipe stamped each fetch; nothing reads those stamps now.
rm -f "$STAMPS"/*-source.*

# run_step <step> <its sources> <the steps it builds on> <function>
run_step qtbase qt6-base "" build_qtbase
run_step zlib zlib "" build_zlib
run_step curl curl zlib build_curl
run_step qt-jpeg-headers qt6-base "" install_qt_jpeg_headers
run_step libzip libzip zlib build_libzip
run_step pugixml pugixml "" build_pugixml
run_step openjpeg openjpeg2 "" build_openjpeg
run_step jbig2dec jbig2dec "" build_jbig2dec
# MuPDF compiles against Qt's FreeType, HarfBuzz and libjpeg headers.
run_step mupdf mupdf "qtbase qt-jpeg-headers openjpeg jbig2dec zlib" build_mupdf
run_step httplib cpp-httplib "" install_httplib
run_step leptonica leptonlib "" build_leptonica
run_step tesseract tesseract leptonica build_tesseract
write_versions

say "all dependencies ready in $(($(date +%s) - started_all)) s"
echo "$PREFIX"
