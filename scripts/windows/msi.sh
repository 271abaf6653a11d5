#!/usr/bin/env bash
# The MSI of a package folder: wixl from scripts/windows/msi/kelvora.wxs, then what wixl cannot
# write: the Start-menu shortcut's application id (medycyna.kelvora.v1, the one the program gives
# its windows, so that the taskbar groups them under its shortcut) as a MsiShortcutProperty row,
# and an upgrade range that includes the same version; signed when signing is configured
# (sign.sh).
#   msi.sh <package folder> <out.msi> <version> <publisher>
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
dir="$1" out="$2" version="$3" publisher="$4"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# wixl reads sources by relative paths only.
ln -s "$(cd "$dir" && pwd)" "$work/package"
cp "$here/../../src/app/resources/med_ai.ico" "$work/kelvora.ico"
(cd "$work" && wixl -a x64 -D Version="$version" -D Publisher="$publisher" -D PackageDir=package \
  -D IconFile=kelvora.ico -o kelvora.msi "$here/msi/kelvora.wxs")

# System.AppUserModel.ID is property 5 of {9F4C2855-9F79-4B39-A8D0-E1D42DE1D5F3}.
{
  printf '%s\t%s\t%s\t%s\r\n' MsiShortcutProperty Shortcut_ PropertyKey PropVariantValue s72 s72 s0 s0
  printf '%s\t%s\r\n' MsiShortcutProperty MsiShortcutProperty
  printf '%s\t%s\t%s\t%s\r\n' AppUserModelID KelvoraShortcut \
    '{9F4C2855-9F79-4B39-A8D0-E1D42DE1D5F3}, 5' medycyna.kelvora.v1
} >"$work/MsiShortcutProperty.idt"
msibuild "$work/kelvora.msi" -i "$work/MsiShortcutProperty.idt"
# The upgrade range includes the version itself (wixl has no AllowSameVersionUpgrades, msibuild
# no UPDATE): a rebuilt MSI of the same version replaces the installed one instead of adding a
# second entry. 513 = migrate features + maximum version inclusive.
msiinfo export "$work/kelvora.msi" Upgrade |
  awk 'BEGIN { FS = OFS = "\t" } NR > 3 && $7 ~ /^WIX_UPGRADE_DETECTED/ { $5 = 513 } { print }' \
  >"$work/Upgrade.idt"
grep -q '	513	' "$work/Upgrade.idt" || { echo "msi.sh: no upgrade row in the MSI" >&2; exit 1; }
msibuild "$work/kelvora.msi" -i "$work/Upgrade.idt"
bash "$here/sign.sh" "$work/kelvora.msi"
mv "$work/kelvora.msi" "$out"
