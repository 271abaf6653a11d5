#!/usr/bin/env bash
# Signing as configured by KELVORA_SIGN_CERT and KELVORA_SIGN_KEY, with a throw-away
# self-signed certificate: an executable and the MSI carry an Authenticode signature that
# verifies against it, the signed executable still runs, a half configuration fails, and with
# none nothing is touched.
#   signing.sh <wine> <package folder>
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
scripts="$here/../../scripts/windows"
wine="$1" dir="$2"
work="$(mktemp -d)"
export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
trap '"$(dirname "$wine")/wineserver" -k 2>/dev/null; rm -rf "$work"' EXIT
fail() { echo "FAILED: $*"; exit 1; }
unset KELVORA_SIGN_CERT KELVORA_SIGN_KEY KELVORA_SIGN_PASS_FILE KELVORA_SIGN_TIMESTAMP

openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Kelvora test signing" \
  -addext "extendedKeyUsage=codeSigning" -keyout "$work/key.pem" -out "$work/cert.pem" \
  >/dev/null 2>&1 || fail "openssl could not make a certificate"
cp "$dir/kelvora-scrub.exe" "$work/unsigned.exe"
cp "$dir/kelvora-scrub.exe" "$work/signed.exe"

# Not configured: the file stays as it was.
bash "$scripts/sign.sh" "$work/signed.exe" || fail "sign.sh without a certificate"
cmp -s "$work/unsigned.exe" "$work/signed.exe" || fail "signed without a certificate"
# Half configured: an error, not an unsigned package.
if KELVORA_SIGN_CERT="$work/cert.pem" bash "$scripts/sign.sh" "$work/signed.exe" 2>/dev/null; then
  fail "a certificate without its key was accepted"
fi

export KELVORA_SIGN_CERT="$work/cert.pem" KELVORA_SIGN_KEY="$work/key.pem"
bash "$scripts/sign.sh" "$work/signed.exe" >/dev/null || fail "sign.sh"
verify() { osslsigncode verify -CAfile "$work/cert.pem" -in "$1" >"$work/verify.log" 2>&1; }
verify "$work/signed.exe" || fail "the signed executable does not verify: $(tail -3 "$work/verify.log")"
grep -q 'Kelvora test signing' "$work/verify.log" || fail "the signature names another signer"
if verify "$work/unsigned.exe"; then fail "an unsigned executable verified"; fi

# The signed program still runs.
echo "PESEL 44051401359" | "$wine" "$work/signed.exe" >"$work/out.txt" 2>/dev/null ||
  fail "the signed kelvora-scrub.exe does not run"
grep -q 'USUNIĘTO_PESEL' "$work/out.txt" || fail "the signed kelvora-scrub.exe: $(cat "$work/out.txt")"

bash "$scripts/msi.sh" "$dir" "$work/k.msi" 0.0.1 Test >/dev/null || fail "msi.sh with signing"
verify "$work/k.msi" || fail "the signed MSI does not verify: $(tail -3 "$work/verify.log")"
echo "executable and MSI signed and verified; unsigned without a configuration"
