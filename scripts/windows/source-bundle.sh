#!/usr/bin/env bash
# make windows-source: the complete corresponding source of the Windows package, as
# build/windows/Kelvora-<version>-source.tar.xz, one folder Kelvora-<version>-source with
#   Kelvora-<version>/          the project's tree at the commit built (recipes and patches of
#                               scripts/windows included)
#   debian-sources/             the Debian source packages the libraries were built from: each
#                               .dsc with the files it names
#   versions.txt                package, Debian version, SHA-256 of the .dsc
#   BUILDING.txt                how to rebuild the package from this bundle
# Refuses when the work tree has changes that are not committed (they would be missing) and
# when a source's version is not recorded.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/../.."
prefix="$(bash scripts/windows/build-deps.sh "$@" | tail -n 1)"
share="$prefix/share/kelvora"
version="$(sed -n 's/^project(Kelvora VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)"
[ -n "$version" ] || { echo "source-bundle.sh: no version in CMakeLists.txt" >&2; exit 1; }
if [ -n "$(git status --porcelain --untracked-files=no)" ]; then
  echo "source-bundle.sh: refusing: the work tree has uncommitted changes (commit them first)" >&2
  exit 1
fi
while read -r package _; do
  case "$package" in '' | '#'*) continue ;; esac
  grep -q "^$package " "$share/versions.txt" ||
    { echo "source-bundle.sh: refusing: the version of the source $package is not recorded" >&2; exit 1; }
done <scripts/windows/sources.txt

commit="$(git rev-parse HEAD)"
stamp="$(git log -1 --format=%ct)"
out="build/windows/Kelvora-$version-source.tar.xz"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
top="Kelvora-$version-source"
mkdir -p "$work/$top/debian-sources" build/windows
git archive --format=tar --prefix="Kelvora-$version/" "$commit" | tar -x -C "$work/$top"
xargs -r cp -t "$work/$top/debian-sources" <"$share/source-files.txt"
cp "$share/versions.txt" "$work/$top/versions.txt"
cat >"$work/$top/BUILDING.txt" <<TEXT
Kelvora $version for Windows: the complete corresponding source
Commit $commit of the Kelvora repository.

Kelvora-$version/   the project (GNU AGPL 3.0 or later, see LICENSE); the Windows build's
                    recipes and patches are in scripts/windows (build-deps.sh, deps/, msi/)
debian-sources/     the Debian source packages the libraries were built from (versions.txt)

The local OCR's language data, tessdata/pol.traineddata in the package, is the file of Debian's
binary package tesseract-ocr-pol (Apache 2.0, named in THIRD-PARTY-NOTICES.txt), which the
build installs and copies as it is.

To rebuild on Debian 12 (amd64) with the sources of this bundle rather than the mirror's:

  cd Kelvora-$version
  KELVORA_WINDOWS_SOURCES=\$PWD/../debian-sources make windows

The first run needs root or sudo (it installs Debian packages). The programs are linked
statically; to relink them with a changed Qt or another library, rebuild that library in the
cache the same way (scripts/windows/build-deps.sh) and run make windows again.
TEXT
tar --sort=name --mtime="@$stamp" --owner=0 --group=0 --numeric-owner -C "$work" -cf - "$top" |
  xz -T3 -6 >"$out.tmp"
mv "$out.tmp" "$out"
ls -l "$out"
