#!/usr/bin/env bash
# A release hosted the way a studio hosts it: Debian's nginx on loopback with a test CA and the
# rules of docs/hosting.md, a file-by-file release published with kestrune-publish --into, the real
# launcher under Xvfb installing it, an archive release published as the next version and the
# launcher updating to it and reporting it up to date. nginx's access log then shows that every
# request of the launcher spoke HTTP/2 and introduced itself, and that the manifest came compressed
# as the launcher asked. kestrune-publish --check-site finds no fault in the site, and names the
# archive once it is gone. Screenshots go to BUILD_DIR/nginx-release-artefacts/.
#
# Arguments: BUILD_DIR SOURCE_DIR. The launcher is built in SOURCE_DIR/build-e2e, shared with
# end_to_end.test.sh (both take turns: they start and end stand-in games).
set -euo pipefail
build="$1" source="$(cd "$2" && pwd)"
# shellcheck source=tests/e2e/harness.sh
source "$source/tests/e2e/harness.sh" nginx-release-artefacts nginx-run
project_version="$(sed -n 's/^project(KestruneLauncher VERSION \([0-9.]*\).*/\1/p' "$source/CMakeLists.txt")"
user_agent="KestruneLauncher/$project_version (Linux)"

# The studio's side: pages, news and a game build; each release is published straight into the
# folder nginx serves.
start_display
start_session_bus
start_server
cp -r "$tools/www/." "$site/"
/usr/bin/python3 "$tools/make_pictures.py" "$site/news"
/usr/bin/python3 "$tools/make_news.py" "$tools/news_cards.json" "$site" "$origin"
game="$work/game-build"
publish() { # VERSION [OPTION...]
  local version="$1"
  shift
  rm -rf "$game"
  mkdir -p "$game"
  cp "$launcher_build/demo_game/Kestrune.exe" "$game/"
  echo "$version" >"$game/release.txt"
  "$launcher_build/bin/kestrune-publish" --game-version "$version" --base-url "$origin" --into "$site" "$@" \
    "$game" >>"$work/publish.log" 2>&1 || fail "publishing $version failed: $(cat "$work/publish.log")"
}
publish 1.0.0
make_player
start_accessibility

step "installing the file-by-file release 1.0.0"
start_launcher
button="$(wait_button "$INSTALL" "$panel" 60)" || fail "the launcher never offered Install"
shot 1-not-installed
click "$button"
answer_dialog '^(Kestrune installation|Installation de Kestrune)$' "$INSTALL"
wait_button "$PLAY" "$panel" 120 >/dev/null || fail "the installation did not end with Play"
shot 2-installed
expect_installed "$player/local/Kestrune" 1.0.0
close_launcher

step "updating to the archive release 1.1.0"
publish 1.1.0 --archive --keep 2
start_launcher
button="$(wait_button "$UPDATE" "$panel" 60)" || fail "the launcher did not offer the update"
shot 3-update-available
click "$button"
wait_button "$PLAY" "$panel" 120 >/dev/null || fail "the update did not end with Play"
find_text label "The application is up to date: 1.1.0" 30 >/dev/null ||
  fail "the launcher does not report 1.1.0 up to date: $(window_texts)"
shot 4-up-to-date
expect_installed "$player/local/Kestrune" 1.1.0
close_launcher

step "reading nginx's access log"
log="$work/nginx/access.log"
grep -q "GET /launcher/releases/1.0.0/files/Kestrune.exe " "$log" || fail "release 1.0.0 was not downloaded file by file"
grep -q "GET /launcher/releases/1.1.0/files/Kestrune.zip " "$log" || fail "release 1.1.0 was not downloaded as an archive"
others="$(grep -vF "ua=\"$user_agent\"" "$log" || true)"
[ -z "$others" ] || fail "requests without the User-Agent '$user_agent':
$others"
others="$(grep -v '^"[A-Z]* [^ ]* HTTP/2.0"' "$log" || true)"
[ -z "$others" ] || fail "requests not made over HTTP/2:
$others"
# Each manifest request asked for compression and got one of the encodings it named.
manifests="$(grep '^"GET /launcher/version.json ' "$log")" || fail "the launcher never read the manifest"
while read -r line; do
  asked="$(sed -n 's/.* ae="\([^"]*\)".*/\1/p' <<<"$line")" sent="$(sed -n 's/.* ce="\([^"]*\)".*/\1/p' <<<"$line")"
  case "$sent" in gzip | br) ;; *) fail "the manifest was sent uncompressed: $line" ;; esac
  [[ ",$asked," == *[,\ ]"$sent",* ]] || fail "the manifest came as $sent, which was not asked for: $line"
done <<<"$manifests"

# After the log is read: the check's own requests are no launcher's.
step "checking the site as a launcher meets it, with kestrune-publish --check-site"
check_log="$work/check-site.log"
"$launcher_build/bin/kestrune-publish" --check-site "$origin" --ca-file "$ca/ca.pem" >"$check_log" 2>&1 ||
  fail "kestrune-publish --check-site finds faults in the site nginx serves by docs/hosting.md: $(cat "$check_log")"
mv "$site/launcher/releases/1.1.0/files/Kestrune.zip" "$work/Kestrune.zip"
if "$launcher_build/bin/kestrune-publish" --check-site "$origin" --ca-file "$ca/ca.pem" >"$check_log" 2>&1; then
  fail "kestrune-publish --check-site passes a site whose archive is gone: $(cat "$check_log")"
fi
grep -qF "$origin/launcher/releases/1.1.0/files/Kestrune.zip: HTTP error 404" "$check_log" ||
  fail "kestrune-publish --check-site does not name the missing archive: $(cat "$check_log")"
echo "nginx release: all checks passed; screenshots in $artefacts"
