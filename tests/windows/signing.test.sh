#!/usr/bin/env bash
# The release settings of scripts/sign-windows, with the real osslsigncode and openssl on a small
# Windows DLL: KESTRUNE_SIGN_REQUIRE=1 refuses the self-signed fallback and leaves the file as it was
# (and `--check` decides as the signing does, making nothing); KESTRUNE_SIGN_TIMESTAMP_URL adds an
# RFC 3161 timestamp from a server on loopback (tests/windows/timestamp_responder.py, `openssl ts`),
# with which the signature still verifies once the certificates have expired, and a server that
# cannot be reached fails the signing instead of leaving the file without its timestamp.
# Arguments: BUILD_DIR SOURCE_DIR.
set -uo pipefail
build="$(cd "$1" && pwd)" source="$(cd "$2" && pwd)"
# shellcheck source=tests/support/skip_without.sh
source "$source/tests/support/skip_without.sh"
skip_without x86_64-w64-mingw32-gcc-posix osslsigncode openssl python3 flock

work="$build/signing-test"
sign="$source/scripts/sign-windows"
unset KESTRUNE_SIGN_CERT KESTRUNE_SIGN_KEY KESTRUNE_SIGN_DIR KESTRUNE_SIGN_REQUIRE KESTRUNE_SIGN_TIMESTAMP_URL
# The timestamp server is on loopback: no proxy may stand between.
unset http_proxy https_proxy HTTP_PROXY HTTPS_PROXY

# shellcheck source=tests/support/failures.sh
source "$source/tests/support/failures.sh"
responder=""
finish() {
  if [ -n "$responder" ]; then kill "$responder" 2>/dev/null; fi
  if [ "$failures" = 0 ]; then rm -rf "$work"; else echo "signing test: its files are in $work" >&2; fi
}
rm -rf "$work"
mkdir -p "$work"
trap finish EXIT
cd "$work" || exit 1

pki="$work/pki"
"$source/tests/windows/make-signing-certificates" "$pki" || fatal "openssl could not make the test certificates"
echo '__declspec(dllexport) int kestrune_probe(void) { return 1; }' >probe.c
x86_64-w64-mingw32-gcc-posix -shared -Os -s -o unsigned.dll probe.c 2>&1 || fatal "the test DLL does not build"
# After the test certificates (30 days) have all expired.
expired="$(date -d '+60 days' +%s)"

# A fresh unsigned copy of the DLL in a folder of its own for each case; prints its path.
fresh_copy() {
  local folder
  folder="$(mktemp -d "$work/case.XXXXXX")"
  cp unsigned.dll "$folder/probe.dll"
  echo "$folder/probe.dll"
}
# Checks that a refused signing of FILE (case WHAT) left it byte for byte and left nothing beside it.
check_untouched() {
  local file="$1" what="$2"
  cmp -s unsigned.dll "$file" || fail "$what: the refused signing changed the file"
  [ -z "$(find "$(dirname "$file")" -name '.signing.*')" ] || fail "$what: the refused signing left its temporary folder"
}

# --- KESTRUNE_SIGN_REQUIRE ------------------------------------------------------------------------
# require (- for unset) | certificate (studio: the test CA's signer; none) | outcome | message
while IFS='|' read -r require certificate outcome message; do
  what="KESTRUNE_SIGN_REQUIRE=$require, certificate $certificate"
  file="$(fresh_copy)"
  self="$(dirname "$file")/self-signed"
  settings=(KESTRUNE_SIGN_DIR="$self")
  [ "$require" = - ] || settings+=(KESTRUNE_SIGN_REQUIRE="$require")
  [ "$certificate" = none ] || settings+=(KESTRUNE_SIGN_CERT="$pki/signer.pem" KESTRUNE_SIGN_KEY="$pki/signer-key.pem")

  # The settings check decides as the signing does, and never makes a certificate.
  env "${settings[@]}" "$sign" --check >"$work/check.out" 2>&1
  status=$?
  if [ "$outcome" = refused ] && [ "$status" = 0 ]; then
    fail "$what: --check accepted the settings"
  elif [ "$outcome" != refused ] && [ "$status" != 0 ]; then
    fail "$what: --check refused the settings: $(cat "$work/check.out")"
  fi
  [ -e "$self" ] && fail "$what: --check made a self-signed certificate"

  env "${settings[@]}" "$sign" "$file" >"$work/sign.out" 2>&1
  status=$?
  case "$outcome" in
    refused)
      [ "$status" != 0 ] || fail "$what: the signing went on"
      check_untouched "$file" "$what"
      [ -e "$self" ] && fail "$what: a self-signed certificate was made"
      ;;
    studio)
      [ "$status" = 0 ] || fail "$what: the signing failed: $(cat "$work/sign.out")"
      osslsigncode verify -CAfile "$pki/ca.pem" -in "$file" >/dev/null 2>&1 ||
        fail "$what: the file is not signed by the test CA's signer"
      ;;
    self-signed)
      [ "$status" = 0 ] || fail "$what: the signing failed: $(cat "$work/sign.out")"
      osslsigncode verify -CAfile "$self/self-signed-cert.pem" -in "$file" >/dev/null 2>&1 ||
        fail "$what: the file is not signed with the self-signed certificate"
      ;;
  esac
  grep -q -- "$message" "$work/sign.out" || fail "$what: the signing does not say '$message': $(cat "$work/sign.out")"
done <<'CASES'
1|none|refused|KESTRUNE_SIGN_REQUIRE=1 but KESTRUNE_SIGN_CERT and KESTRUNE_SIGN_KEY are not set
1|studio|studio|signed
0|none|self-signed|WARNING: signing with a self-signed certificate
-|none|self-signed|WARNING: signing with a self-signed certificate
yes|studio|refused|KESTRUNE_SIGN_REQUIRE is 'yes'
CASES

# --- KESTRUNE_SIGN_TIMESTAMP_URL ---------------------------------------------------------------------
python3 "$source/tests/windows/timestamp_responder.py" "$pki" "$work" >"$work/responder.port" 2>"$work/responder.log" &
responder=$!
for _ in $(seq 100); do
  [ -s "$work/responder.port" ] && break
  sleep 0.1
done
port="$(head -n 1 "$work/responder.port")"
[ -n "$port" ] || fatal "the timestamp server did not start: $(cat "$work/responder.log")"
# A loopback port that nothing listens on.
closed="$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')"

# url (- for unset) | outcome | message
while IFS='|' read -r url outcome message; do
  what="KESTRUNE_SIGN_TIMESTAMP_URL=$url"
  settings=(KESTRUNE_SIGN_CERT="$pki/signer.pem" KESTRUNE_SIGN_KEY="$pki/signer-key.pem")
  [ "$url" = - ] || settings+=(KESTRUNE_SIGN_TIMESTAMP_URL="$url")
  file="$(fresh_copy)"
  env "${settings[@]}" "$sign" "$file" >"$work/sign.out" 2>&1
  status=$?
  grep -q -- "$message" "$work/sign.out" || fail "$what: the signing does not say '$message': $(cat "$work/sign.out")"
  if [ "$outcome" = refused ]; then
    [ "$status" != 0 ] || fail "$what: the signing went on"
    check_untouched "$file" "$what"
    continue
  fi
  [ "$status" = 0 ] || fail "$what: the signing failed: $(cat "$work/sign.out")"
  osslsigncode verify -CAfile "$pki/ca.pem" -TSA-CAfile "$pki/ca.pem" -in "$file" >"$work/verify.out" 2>&1
  verified=$?
  later=0
  osslsigncode verify -CAfile "$pki/ca.pem" -TSA-CAfile "$pki/ca.pem" -time "$expired" -in "$file" >/dev/null 2>&1 &&
    later=1
  if [ "$outcome" = timestamped ]; then
    if [ "$verified" != 0 ] || ! grep -q "^Timestamp Server Signature verification: ok" "$work/verify.out"; then
      fail "$what: the signature carries no timestamp that verifies: $(tail -n 5 "$work/verify.out")"
    fi
    [ "$later" = 1 ] || fail "$what: the signature no longer verifies once the certificates have expired"
  else
    [ "$verified" = 0 ] || fail "$what: the signature does not verify"
    grep -q "^Timestamp is not available" "$work/verify.out" || fail "$what: the signature carries a timestamp"
    [ "$later" = 0 ] || fail "$what: a signature without timestamp verifies after the certificates expired"
  fi
done <<CASES
http://127.0.0.1:$port/|timestamped|signed
-|plain|WARNING: no KESTRUNE_SIGN_TIMESTAMP_URL
http://127.0.0.1:$closed/|refused|with a timestamp from http://127.0.0.1:$closed/
ftp://127.0.0.1:$port/|refused|not an http:// or https:// address
CASES
grep -q '"POST / ' "$work/responder.log" || fail "the timestamp server was never asked"

[ "$failures" = 0 ] || exit 1
echo "signing: all checks passed"
