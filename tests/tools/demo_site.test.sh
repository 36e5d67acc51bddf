#!/usr/bin/env bash
# The demo site as the launcher meets it: Debian's nginx on loopback over HTTPS with the demo CA
# and the rules of docs/nginx (the ones docs/hosting.md shows), the generated site signed with a key
# minisign made (as scripts/demo makes it), a published update, and the stand-in game reading its
# handoff. Made without a key, the site is unsigned, as the end-to-end tests have it.
# Arguments: BUILD_DIR SOURCE_DIR.
set -euo pipefail
build="$(cd "$1" && pwd)" source="$(cd "$2" && pwd)"
tools="$source/tools/demo_site"
# shellcheck source=tests/support/skip_without.sh
source "$source/tests/support/skip_without.sh"
skip_without curl openssl nginx python3 minisign
# shellcheck source=tools/demo_site/nginx-site.sh
source "$tools/nginx-site.sh"

work="$(mktemp -d)"
cleanup() {
  nginx_site_stop
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAILED: $*" >&2
  [ -f "$work/nginx/error.log" ] && sed 's/^/nginx: /' "$work/nginx/error.log" >&2
  exit 1
}

# What docs/hosting.md shows is what runs: its nginx blocks are the files nginx includes.
for rules in kestrune-site.conf kestrune-brotli.conf; do
  /usr/bin/python3 - "$source/docs/hosting.md" "$source/docs/nginx/$rules" <<'PY' || fail "docs/hosting.md does not show docs/nginx/$rules as it is"
import sys
doc, rules = (open(name, encoding="utf-8").read() for name in sys.argv[1:3])
sys.exit(0 if "```nginx\n" + rules + "```" in doc else 1)
PY
done

"$tools/make-certificates" "$work/ca"
minisign -G -W -p "$work/key/minisign.pub" -s "$work/key/minisign.key" >/dev/null
port="$(/usr/bin/python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')"
origin="https://127.0.0.1:$port"
mkdir -p "$work/site"
nginx_site_start "$work/nginx" "$work/site" "$port" "$work/ca" || fail "nginx did not start"
"$tools/make-site" --release-key "$work/key/minisign.key" "$work/site" "$origin" "$build" >/dev/null

fetch() { curl -sS --fail --cacert "$work/ca/ca.pem" "$@"; }
status_of() { curl -sS -o /dev/null -w '%{http_code}' --cacert "$work/ca/ca.pem" "$@"; }
json() { /usr/bin/python3 -c "import json, sys; data = json.load(sys.stdin); $1"; }

# The manifest names files whose served bytes have the published digests.
fetch "$origin/launcher/version.json" >"$work/manifest.json"
json 'assert data["version"] == "1.0.0", data; assert {f["path"] for f in data["files"]} == {"Kestrune.exe", "release.txt"}, data' \
  <"$work/manifest.json" || fail "release 1.0.0 is not the one served"
json 'print("\n".join(f["url"] + " " + f["sha256"] for f in data["files"]))' <"$work/manifest.json" |
  while read -r url digest; do
    case "$url" in "$origin"/*) ;; *) fail "$url is not on the demo site" ;; esac
    [ "$(fetch "$url" | sha256sum | cut -d' ' -f1)" = "$digest" ] || fail "$url does not match its digest"
  done

# The served manifest and signature verify with the demo's key, as minisign itself checks them, and
# the signature is dated by the publish that made it. Returns that date.
verified_time() {
  fetch "$origin/launcher/version.json" >"$work/served.json"
  fetch "$origin/launcher/version.json.minisig" >"$work/served.json.minisig"
  minisign -V -p "$work/key/minisign.pub" -m "$work/served.json" -x "$work/served.json.minisig" >"$work/verified" ||
    fail "the served manifest's signature does not verify with the demo's key"
  sed -n 's/^Trusted comment: timestamp:\([0-9]*\)\tfile:version\.json\thashed$/\1/p' "$work/verified" | grep . ||
    fail "the trusted comment is not minisign's own for version.json: $(cat "$work/verified")"
}
first_time="$(verified_time)"

# The manifest, its signature and the news are asked for again each time, and unchanged ones answer
# 304 to their ETag; a release's files are cached for a year. Each has its content type.
for path in /launcher/version.json /launcher/version.json.minisig "/api/get_message_launcher.php?lang=en"; do
  fetch -D "$work/headers" -o /dev/null "$origin$path"
  grep -qi '^cache-control: no-cache' "$work/headers" || fail "$path may be cached without asking again"
  case "$path" in
    *.minisig) ;;
    *) grep -qi '^content-type: application/json' "$work/headers" || fail "$path is not served as JSON" ;;
  esac
  etag="$(sed -n 's/^[Ee][Tt][Aa][Gg]: *\(.*\)\r$/\1/p' "$work/headers")"
  [ -n "$etag" ] || fail "$path has no ETag"
  [ "$(status_of -H "If-None-Match: $etag" "$origin$path")" = 304 ] || fail "$path is sent again unchanged"
done
fetch -D "$work/headers" -o /dev/null "$origin/launcher/releases/1.0.0/files/Kestrune.exe"
grep -qi '^cache-control: public, max-age=31536000, immutable' "$work/headers" ||
  fail "a release file is not cached as immutable"
fetch -D "$work/headers" -o /dev/null "$origin/news/forge.jpg"
grep -qi '^content-type: image/jpeg' "$work/headers" || fail "a JPEG picture is not served as image/jpeg"

# Text is compressed for a client that asks for gzip (or brotli, where nginx has it), and only
# then; pictures never.
if [ -f "$nginx_brotli_module" ]; then
  fetch -H 'Accept-Encoding: br' -D "$work/headers" -o /dev/null "$origin/launcher/version.json"
  grep -qi '^content-encoding: br' "$work/headers" || fail "the manifest is not brotli-compressed on request"
elif [ "${CI:-}" = true ]; then
  fail "nginx's brotli module is not installed (scripts/setup installs it)"
fi
for path in /launcher/version.json "/api/get_message_launcher.php?lang=fr"; do
  fetch -H 'Accept-Encoding: gzip' -D "$work/headers" -o "$work/body.gz" "$origin$path"
  grep -qi '^content-encoding: gzip' "$work/headers" || fail "$path is not gzip-compressed on request"
  fetch -D "$work/headers" -o "$work/body" "$origin$path"
  ! grep -qi '^content-encoding' "$work/headers" || fail "$path is compressed without being asked"
  gunzip -c "$work/body.gz" | cmp -s - "$work/body" || fail "$path decompresses to other bytes"
done
fetch -H 'Accept-Encoding: gzip' -D "$work/headers" -o /dev/null "$origin/news/forge.jpg"
! grep -qi '^content-encoding' "$work/headers" || fail "a JPEG picture is compressed again"

# The news interface answers per language, with the site's address filled in, and one card asks
# for a .png that only exists as .jpg.
fetch "$origin/api/get_message_launcher.php?lang=fr" >"$work/fr.json"
fetch "$origin/api/get_message_launcher.php?lang=en" >"$work/en.json"
fetch "$origin/api/get_message_launcher.php" >"$work/none.json"
json 'assert isinstance(data, list) and len(data) >= 3, data; assert "{site}" not in json.dumps(data)' <"$work/fr.json" ||
  fail "the French cards are not a list with the site filled in"
json 'assert any("Vennor cliffs" in c.get("title", "") for c in data), data' <"$work/en.json" ||
  fail "lang=en does not give the English cards"
cmp -s "$work/fr.json" "$work/none.json" || fail "a request without lang does not get the French cards"
grep -q '"news/forge.png"' "$work/fr.json" || fail "no card points at the missing forge.png"
[ "$(status_of "$origin/news/forge.png")" = 404 ] || fail "forge.png exists, so its card shows no fallback"
[ "$(status_of "$origin/news/forge.jpg")" = 200 ] || fail "forge.jpg, the fallback, is not served"

# Nothing outside the site folder is served, whatever the path says.
cp "$work/ca/ca.pem" "$work/outside.txt"
[ "$(status_of --path-as-is "$origin/../outside.txt")" != 200 ] || fail "a path climbing out of the site is served"
[ "$(status_of "$origin/%2e%2e/outside.txt")" != 200 ] || fail "an encoded path climbing out of the site is served"

# A published update replaces the manifest and its signature, and leaves the earlier release in place.
"$tools/publish-release" --release-key "$work/key/minisign.key" "$work/site" "$origin" "$build" >/dev/null
fetch "$origin/launcher/version.json" | json 'assert data["version"] == "1.1.0", data' || fail "the update is not served"
[ "$(verified_time)" -ge "$first_time" ] || fail "the update's signature is dated before the first release's"
[ "$(status_of "$origin/launcher/releases/1.0.0/files/release.txt")" = 200 ] || fail "the earlier release is gone"

# Without a key, as the end-to-end tests make theirs, the site is unsigned.
"$tools/make-site" "$work/plain" "$origin" "$build" >/dev/null
[ -f "$work/plain/launcher/version.json" ] && [ ! -e "$work/plain/launcher/version.json.minisig" ] ||
  fail "a site made without a key is not an unsigned one"

# nginx stops cleanly on SIGTERM.
pid="$nginx_pid"
kill "$pid"
timeout 10 tail --pid="$pid" -f /dev/null || fail "nginx did not stop within 10 s"
wait "$pid" || fail "nginx stopped with an error"
nginx_pid=""

# The stand-in game shows what the launcher hands over: the language from its environment, the
# display mode from its profile, and the release it belongs to.
mkdir -p "$work/game" "$work/appdata/Kestrune"
cp "$build/demo_game/Kestrune.exe" "$work/game/"
echo 1.1.0 >"$work/game/release.txt"
printf '{"language": "fr", "display_mode": "windowed"}' >"$work/appdata/Kestrune/profile.json"
(cd "$work/game" && env -u KESTRUNE_DISPLAY_MODE QT_QPA_PLATFORM=offscreen APPDATA="$work/appdata" \
  KESTRUNE_LANGUAGE=en KESTRUNE_DEMO_GAME_CLOSE_AFTER_MS=0 timeout 20 ./Kestrune.exe) >"$work/game.txt" ||
  fail "the stand-in game did not run"
for line in "Language: en" "  profile language: fr" "Display mode: windowed" "  KESTRUNE_DISPLAY_MODE: (none)" \
  "Release: 1.1.0" "Started in: $work/game"; do
  grep -qF "Kestrune demo game: $line" "$work/game.txt" || fail "the game does not report '$line'"
done
echo "demo site: all checks passed"
