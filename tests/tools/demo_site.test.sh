#!/usr/bin/env bash
# The demo site as the launcher meets it: a real kestrune-demo-server on loopback over HTTPS with
# the demo CA, the generated site, a published update, and the stand-in game reading its handoff.
# Arguments: BUILD_DIR SOURCE_DIR.
set -euo pipefail
build="$(cd "$1" && pwd)" source="$(cd "$2" && pwd)"
tools="$source/tools/demo_site"
# shellcheck source=tests/support/skip_without.sh
source "$source/tests/support/skip_without.sh"
skip_without curl openssl

work="$(mktemp -d)"
server_pid=""
cleanup() {
  if [ -n "$server_pid" ] && kill -0 "$server_pid" 2>/dev/null; then kill "$server_pid"; fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAILED: $*" >&2
  [ -f "$work/server.log" ] && sed 's/^/server: /' "$work/server.log" >&2
  exit 1
}

"$tools/make-certificates" "$work/ca"
mkdir -p "$work/site"
"$build/bin/kestrune-demo-server" --root "$work/site" --cards "$tools/news_cards.json" \
  --certificate "$work/ca/server.pem" --key "$work/ca/server.key" --port 0 >"$work/server.log" 2>&1 &
server_pid=$!
for _ in $(seq 100); do
  grep -q "serving" "$work/server.log" && break
  kill -0 "$server_pid" 2>/dev/null || fail "the server did not start"
  sleep 0.05
done
origin="$(sed -n 's/.* at \(https:.*\)$/\1/p' "$work/server.log")"
[ -n "$origin" ] || fail "the server did not name its address"
"$tools/make-site" "$work/site" "$origin" "$build" >/dev/null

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

# Text is compressed for a client that asks for gzip, and only then; pictures never.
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

# A published update replaces the manifest and leaves the earlier release in place.
"$tools/publish-release" "$work/site" "$origin" "$build" >/dev/null
fetch "$origin/launcher/version.json" | json 'assert data["version"] == "1.1.0", data' || fail "the update is not served"
[ "$(status_of "$origin/launcher/releases/1.0.0/files/release.txt")" = 200 ] || fail "the earlier release is gone"

# The server stops cleanly on SIGTERM.
kill "$server_pid"
timeout 10 tail --pid="$server_pid" -f /dev/null || fail "the server did not stop within 10 s"
wait "$server_pid" || fail "the server stopped with an error"
server_pid=""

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
