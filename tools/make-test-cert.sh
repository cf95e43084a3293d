#!/usr/bin/env bash
# make-test-cert.sh <dir>: a self-signed leaf certificate for the local
# stand-in of the platform, written as <dir>/standin-cert.pem and
# <dir>/standin-key.pem. Kept when present and valid for another day.
# Prints the certificate's path.
set -euo pipefail

dir=${1:?usage: make-test-cert.sh <dir>}
mkdir -p "$dir"
cert="$dir/standin-cert.pem"
key="$dir/standin-key.pem"
names="DNS:app.vorel.localhost,DNS:play.vorel.localhost,DNS:vorel.localhost,DNS:localhost,IP:127.0.0.1,IP:::1"

if [[ -s $cert && -s $key ]] && openssl x509 -in "$cert" -noout -checkend 86400 >/dev/null 2>&1 \
   && [[ "$(cat "$dir/standin-names" 2>/dev/null)" == "$names" ]]; then
  echo "$cert"
  exit 0
fi

umask 077
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes \
  -keyout "$key.tmp" -out "$cert.tmp" -days 30 \
  -subj "/CN=app.vorel.localhost" \
  -addext "subjectAltName=$names" \
  -addext "basicConstraints=critical,CA:FALSE" \
  -addext "keyUsage=critical,digitalSignature" \
  -addext "extendedKeyUsage=serverAuth" 2>/dev/null
chmod 644 "$cert.tmp"
mv "$key.tmp" "$key"
mv "$cert.tmp" "$cert"
printf '%s' "$names" >"$dir/standin-names"
echo "$cert"
