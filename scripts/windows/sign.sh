#!/usr/bin/env bash
# Signs Windows executables and installers in place with osslsigncode (Authenticode, SHA-256),
# when signing is configured:
#   KELVORA_SIGN_CERT       the certificate (PEM, or SPC/DER), with its chain
#   KELVORA_SIGN_KEY        its private key (PEM or DER)
#   KELVORA_SIGN_PASS_FILE  a file holding the key's password, if it has one
#   KELVORA_SIGN_TIMESTAMP  an RFC 3161 time-stamp server (the signature then outlives the
#                           certificate)
# Without the first two nothing is signed; with only one of them it fails.
#   sign.sh <file>...
set -euo pipefail
cert="${KELVORA_SIGN_CERT:-}" key="${KELVORA_SIGN_KEY:-}"
if [ -z "$cert" ] && [ -z "$key" ]; then exit 0; fi
[ -n "$cert" ] && [ -n "$key" ] || { echo "sign.sh: set both KELVORA_SIGN_CERT and KELVORA_SIGN_KEY" >&2; exit 1; }
[ -f "$cert" ] && [ -f "$key" ] || { echo "sign.sh: $cert or $key is not a file" >&2; exit 1; }
args=(-certs "$cert" -key "$key" -h sha256 -n Kelvora)
[ -n "${KELVORA_SIGN_PASS_FILE:-}" ] && args+=(-readpass "$KELVORA_SIGN_PASS_FILE")
[ -n "${KELVORA_SIGN_TIMESTAMP:-}" ] && args+=(-ts "$KELVORA_SIGN_TIMESTAMP")
for f in "$@"; do
  osslsigncode sign "${args[@]}" -in "$f" -out "$f.signed" >/dev/null
  mv "$f.signed" "$f"
  echo "signed $f"
done
