#!/usr/bin/env bash
# Signs version update packages with Ed25519 (OpenSSL 3), for installations
# that set ChavePublica in section [Atualizacao] of Tamborel.ini.
#
#   sign-package.sh genkey PRIVATE_KEY.pem      makes a new private key (mode 600)
#                                               and prints its ChavePublica line
#   sign-package.sh pubkey PRIVATE_KEY.pem      prints the ChavePublica line of a key
#   sign-package.sh sign PRIVATE_KEY.pem PACKAGE.zip
#                                               writes PACKAGE.zip.sig (the 64-byte
#                                               detached signature) beside the package
#
# Serve PACKAGE.zip.sig beside the package on the update server. Keep the
# private key off that server: whoever holds it can sign packages.
set -euo pipefail

usage() {
  sed -n '2,12p' "$0" | sed 's/^# \{0,1\}//' >&2
  exit 2
}

# The raw 32-byte public key is the tail of its DER form; Tamborel.ini takes it in base64.
public_key_line() {
  local key=$1 public
  public=$(openssl pkey -in "$key" -pubout -outform DER | tail -c 32 | base64 -w0)
  echo "ChavePublica=$public"
}

check_key() {
  [[ -f $1 ]] || { echo "sign-package: no private key at $1" >&2; exit 1; }
  openssl pkey -in "$1" -noout -text 2>/dev/null | grep -q '^ED25519 Private-Key' ||
    { echo "sign-package: $1 is not an Ed25519 private key" >&2; exit 1; }
}

(($# >= 2)) || usage
command=$1 key=$2
case $command in
  genkey)
    (($# == 2)) || usage
    [[ ! -e $key ]] || { echo "sign-package: $key exists; not overwritten" >&2; exit 1; }
    (umask 077 && openssl genpkey -algorithm ed25519 -out "$key")
    public_key_line "$key"
    ;;
  pubkey)
    (($# == 2)) || usage
    check_key "$key"
    public_key_line "$key"
    ;;
  sign)
    (($# == 3)) || usage
    check_key "$key"
    package=$3
    [[ -f $package ]] || { echo "sign-package: no package at $package" >&2; exit 1; }
    openssl pkeyutl -sign -inkey "$key" -rawin -in "$package" -out "$package.sig.tmp"
    # The package is signed whole, so check the result against the public key before keeping it.
    openssl pkey -in "$key" -pubout -out "$package.pub.tmp"
    if ! openssl pkeyutl -verify -pubin -inkey "$package.pub.tmp" -rawin -in "$package" \
      -sigfile "$package.sig.tmp" >/dev/null; then
      rm -f "$package.sig.tmp" "$package.pub.tmp"
      echo "sign-package: the signature of $package does not verify" >&2
      exit 1
    fi
    rm -f "$package.pub.tmp"
    mv "$package.sig.tmp" "$package.sig"
    echo "sign-package: wrote $package.sig"
    public_key_line "$key"
    ;;
  *) usage ;;
esac
