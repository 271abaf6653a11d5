#!/usr/bin/env bash
# The Debian packages of the Windows build alone (make windows), only those that are missing:
# the MinGW-w64 cross compilers, the build machine's Qt tools of the same Qt version,
# the header-only and test sources the cross build takes from the host, the local OCR's Polish
# language data (packed beside the programs), Wine and Xvfb for the tests, and the packaging
# tools (wixl for the MSI, icoutils to read resources back, osslsigncode for optional signing).
set -euo pipefail

PACKAGES=(
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix
  cmake ninja-build pkg-config python3 git dpkg-dev patch xz-utils
  qt6-base-dev qt6-base-dev-tools qt6-translations-l10n nlohmann-json3-dev googletest
  wine64 xvfb xauth xdotool imagemagick fonts-dejavu-core fonts-liberation
  wixl msitools icoutils osslsigncode openssl tesseract-ocr-pol
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
sudo=""
[ "$(id -u)" -ne 0 ] && sudo=sudo
echo "[windows-deps] installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get -o DPkg::Lock::Timeout=600 update -qq
$sudo apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends "${missing[@]}"
