#!/usr/bin/env bash
# The Windows package from a folder that already holds the programs and their data files: adds
# LICENSE.txt, THIRD-PARTY-NOTICES.txt, README-ADMIN.txt and versions.txt, signs the
# executables when signing is configured (sign.sh), and packs the folder as a reproducible zip
# and as an MSI. Refuses to package when a source's version is not recorded.
#   package.sh <package folder> <out.zip> <out.msi> <version> <publisher> <dependency prefix>
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$here/../.."
dir="$1" zip="$2" msi="$3" version="$4" publisher="$5" prefix="$6"
share="$prefix/share/kelvora"

# Every source of sources.txt with a version and a checksum in versions.txt.
[ -f "$share/versions.txt" ] ||
  { echo "package.sh: refusing to package: $share/versions.txt is missing (run build-deps.sh)" >&2; exit 1; }
while read -r package _; do
  case "$package" in '' | '#'*) continue ;; esac
  if ! awk -v p="$package" '$1 == p && $2 != "" && length($3) == 64 { found = 1 } END { exit !found }' \
    "$share/versions.txt"; then
    echo "package.sh: refusing to package: the version of the source $package is not recorded" >&2
    exit 1
  fi
done <"$here/sources.txt"

# Text files for Notepad: CRLF line ends.
crlf() { sed 's/\r$//; s/$/\r/' "$1" >"$2"; }
crlf "$root/LICENSE" "$dir/LICENSE.txt"
crlf "$share/versions.txt" "$dir/versions.txt"
cp "$share/THIRD-PARTY-NOTICES.txt" "$dir/THIRD-PARTY-NOTICES.txt"
if [ -n "${KELVORA_SIGN_CERT:-}" ]; then
  signature="Pliki .exe i .msi są podpisane cyfrowo (Authenticode): wydawca $publisher."
else
  signature='Pakiet bez podpisu cyfrowego: przy uruchomieniu pobranego pliku Windows SmartScreen może
pokazać "System Windows ochronił ten komputer" (Nieznany wydawca); "Więcej informacji" >
"Uruchom mimo to". Okno Kontroli konta użytkownika przy instalacji MSI pokazuje "Wydawca:
Nieznany". Przy instalacji MSI przez zasady grupy żaden komunikat się nie pojawia.'
fi
awk -v s="$signature" '$0 == "@SIGNATURE@" { print s; next } { print }' \
  "$here/README-ADMIN.txt" >"$dir/README-ADMIN.txt.lf"
crlf "$dir/README-ADMIN.txt.lf" "$dir/README-ADMIN.txt"
rm "$dir/README-ADMIN.txt.lf"

bash "$here/sign.sh" "$dir"/*.exe
python3 "$here/pack_zip.py" "$dir" "$zip"
bash "$here/msi.sh" "$dir" "$msi" "$version" "$publisher"
