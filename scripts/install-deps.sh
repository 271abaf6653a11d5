#!/usr/bin/env bash
# Installs the Debian packages Kelvora needs, only those that are missing.
set -euo pipefail

PACKAGES=(
  # toolchain
  build-essential cmake ninja-build pkg-config clang-format git
  # core libraries
  nlohmann-json3-dev libicu-dev
  # HTTP, documents, secrets
  libcurl4-openssl-dev libmupdf-dev libjbig2dec0-dev libopenjp2-7-dev libmujs-dev
  libgumbo-dev libfreetype-dev libjpeg-dev zlib1g-dev libharfbuzz-dev libbrotli-dev
  libpng-dev libzip-dev libpugixml-dev libsodium-dev libsecret-1-dev libjpeg-turbo-progs mupdf-tools
  # local OCR that finds the identifiers to cover in images
  libtesseract-dev libleptonica-dev tesseract-ocr-pol tesseract-ocr-eng
  # GUI
  qt6-base-dev qt6-base-dev-tools qt6-image-formats-plugins qt6-translations-l10n
  libgl-dev libxkbcommon-dev libxcb1-dev libxcb-keysyms1-dev libxcb-xtest0-dev libx11-dev libxtst-dev
  fonts-noto-color-emoji fonts-dejavu-core fonts-liberation
  # tests and benchmarks
  googletest libgtest-dev libgmock-dev libbenchmark-dev libcpp-httplib-dev
  xvfb xauth xdotool xclip imagemagick x11-utils
  chromium
  python3
  # a decimal-comma locale, for tests of locale-independent number printing
  locales-all
  # the quick Windows check of make test: MinGW-w64 cross compiler (POSIX threads) and Wine
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix wine64
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

# Node.js may come from outside Debian (with its own npm); take Debian's only when there is none.
if ! command -v npm >/dev/null 2>&1; then missing+=(nodejs npm); fi

if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  echo "Instaluję brakujące pakiety: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get -o DPkg::Lock::Timeout=600 update -qq
  $SUDO apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends "${missing[@]}"
fi

# Browser-test driver (npm), kept inside the repository's test folder.
if [ -f tests/browser/package.json ] && [ ! -d tests/browser/node_modules/playwright-core ]; then
  (cd tests/browser && npm install --no-audit --no-fund --silent)
fi
