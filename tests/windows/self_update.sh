# The launcher updating itself under Wine, sourced by end_to_end.sh once launcher 1.0.0 is installed
# and has installed the game: the 1.1.0 package built from the same tree (only what carries the
# version compiles again), published with kestrune-publish.exe's launcher flags, and a start of 1.0.0
# each time with the site serving:
#   - an installer whose bytes are not the published ones: not run, the launcher offers the game's
#     update (release 1.0.1, published with it);
#   - an installer signed by another certificate: not run, the same;
#   - the real installer while a file of the install is held open (as a virus scanner holds it), so
#     that it fails every time: it runs once, undoes its switch and starts 1.0.0 again, which does
#     not fetch it again within the day;
#   - the real installer, killed during its switch: the launcher still starts;
#   - the real installer: Apps & features says 1.1.0, the program file is 1.1.0's, and the new
#     launcher's window comes back by itself; the game, the settings and both shortcuts untouched.
# Uses end_to_end.sh's variables and helpers (the site, the Wine prefix, the installed launcher):
# end_to_end.sh calls package_launcher_update right after packaging 1.0.0, with the caches of the
# user's home (Wine gets a home of its own later), and launcher_update_cases before it uninstalls.

# The install folder as Windows names it.
installed_win='C:\users\'"$(id -un)"'\AppData\Local\Programs\Kestrune Launcher'
# What the update must leave as it is: the game, the settings (but the record of tried updates) and
# the desktop shortcut, byte for byte.
untouched() {
  (cd "$game_dir" && find . -type f -print0 | sort -z | xargs -0 sha256sum)
  (cd "$config" && find . -type f ! -name launcher_update.json -print0 | sort -z | xargs -0 sha256sum)
  sha256sum "$desktop_link"
}
# The program a shell link starts, as the shell reads it (the link's local path).
link_target() { strings -a "$1" | grep -i -m 1 'kestrune-launcher\.exe$'; }

# How often the site served the installer.
installer_fetches() { grep -cF "$installer_request" "$work/nginx/access.log" || true; }

# The version Apps & features shows.
wine_reg_version() {
  wine reg query 'HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\KestruneLauncher' /v DisplayVersion 2>/dev/null |
    tr -d '\r' | sed -n 's/^ *DisplayVersion *REG_SZ *//p'
}
# The processes of this run's Wine prefix whose command line matches PATTERN (other runs on the
# machine have their own): ours PATTERN.
ours() {
  local pid
  for pid in $(pgrep -f "$1" || true); do
    tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -qxF "WINEPREFIX=$WINEPREFIX" && echo "$pid"
  done
}
# The launchers running: the one started here and any the installer started.
launchers() { ours 'kestrune-launcher\.exe'; }
end_launchers() {
  local pid
  for pid in $(launchers); do kill "$pid" 2>/dev/null || true; done
  for _ in $(seq 100); do [ -z "$(launchers)" ] && break; sleep 0.1; done
  [ -z "$(launchers)" ] || fail "a launcher did not end"
  launcher_pid=""
}

# Starts the installed launcher as its shortcuts do, its output appended to LOG, and waits for its
# window: start_installed LOG.
start_installed() {
  (cd "$installed" && exec wine "$installed_win\\kestrune-launcher.exe") >>"$1" 2>&1 &
  launcher_pid=$!
  wait_window '^Kestrune Launcher$' 120 >/dev/null
}

# Waits for the launcher, in the window found now, to offer the game's update: the row its check
# finds once the launcher's own update is done with. wait_update WHAT.
wait_update() {
  local window
  window="$(wait_window '^Kestrune Launcher$' 120)"
  window_geometry "$window"
  wait_button "$UPDATE" "$((X + 24)) $((Y + 190)) 420 760" 120 >/dev/null ||
    { shot "failure-$1"; fail "$1: the launcher did not offer the game's update"; }
}

# Checks that launcher 1.0.0 stayed installed, whole and alone: expect_old WHAT.
expect_old() {
  cmp -s "$installed/kestrune-launcher.exe" "$program_old" || fail "$1: the program file is no longer 1.0.0's"
  [ "$(wine_reg_version)" = 1.0.0 ] || fail "$1: Apps & features says $(wine_reg_version), not 1.0.0"
  [ ! -e "$installed/.kestrune-update" ] || fail "$1: the install folder keeps an update under way"
}

# A refused installer: the launcher says why in one line, runs nothing, and goes on with its check:
# refused WHAT EXPECTED-REASON.
refused() {
  local log="$work/launcher-$1.log"
  rm -f "$attempts"
  start_installed "$log"
  wait_update "$1"
  grep -q "^Launcher update to 1.1.0 failed: .*$2" "$log" || fail "$1: the launcher did not refuse the installer: $(grep 'Launcher update' "$log")"
  grep -q "^Launcher update to 1.1.0: started" "$log" && fail "$1: the launcher started the installer"
  end_launchers
  expect_old "$1"
}

package_launcher_update() {
  step "packaging launcher 1.1.0 from the same tree"
  local packaged=$SECONDS compiled
  KESTRUNE_BUILD_DIR="$package_build" KESTRUNE_SIGN_CERT="$pki/signer.pem" KESTRUNE_SIGN_KEY="$pki/signer-key.pem" \
    "$source/scripts/package-windows" "${package_settings[@]}" -DKESTRUNE_VERSION=1.1.0 >"$work/package-1.1.0.log" 2>&1 ||
    fail "packaging 1.1.0 failed (see $work/package-1.1.0.log)"
  installer_new="$(tail -n 1 "$work/package-1.1.0.log")"
  [ "$(basename "$installer_new")" = "Kestrune Launcher Setup 1.1.0.exe" ] || fail "the 1.1.0 package is named '$installer_new'"
  compiled="$(grep -c '^\[[0-9]*/[0-9]*\] Building' "$work/package-1.1.0.log" || true)"
  step "the 1.1.0 package took $((SECONDS - packaged)) s, compiling $compiled files"
  program_new="$scratch/kestrune-launcher-1.1.0.exe"
  cp "$package_build/stage/kestrune-launcher.exe" "$program_new"
  strings -el "$program_new" | grep -A1 -x ProductVersion | tail -n 1 | grep -qx 1.1.0 ||
    fail "the 1.1.0 program's version resource does not say 1.1.0"
}

launcher_update_cases() {
  local cases_started=$SECONDS
  program_old="$scratch/kestrune-launcher-1.0.0.exe"
  cp "$installed/kestrune-launcher.exe" "$program_old"

  # With game release 1.0.1, which the launcher offers as an update once it has dealt with its own.
  step "publishing launcher 1.1.0 with game release 1.0.1"
  game_next="$work/game-build-1.0.1"
  cp -r "$game" "$game_next"
  echo "1.0.1" >"$game_next/release.txt"
  wine "$windows_build/bin/kestrune-publish.exe" --game-version 1.0.1 --base-url "$origin" --into "Z:$site" \
    --launcher-version 1.1.0 --launcher-installer "windows=Z:$installer_new" "Z:$game_next" \
    >"$work/publish-launcher.log" 2>&1 || fail "kestrune-publish.exe failed: $(cat "$work/publish-launcher.log")"
  manifest="$site/launcher/version.json"
  # The served installer's file on the site, from the address the manifest names.
  served="$(python3 - "$manifest" "$origin" "$site" <<'EOF'
import json, sys, urllib.parse
url = json.load(open(sys.argv[1]))["launcher"]["windows"]["url"]
assert url.startswith(sys.argv[2] + "/"), url
print(sys.argv[3] + urllib.parse.unquote(url[len(sys.argv[2]):]))
EOF
  )" || fail "the manifest names no Windows launcher under $origin: $(cat "$manifest")"
  cmp -s "$served" "$installer_new" || fail "the site does not serve the 1.1.0 installer at $served"
  cp "$manifest" "$scratch/manifest.json"
  cp "$served" "$scratch/installer.exe"
  installer_path="/${served#"$site/"}"
  installer_request="GET $(python3 -c 'import sys, urllib.parse; print(urllib.parse.quote(sys.argv[1]))' "$installer_path") "

  # What must stay as it is.
  config="$profile/AppData/Roaming/Kestrune"
  attempts="$config/launcher_update.json"
  start_link="$profile/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Kestrune Launcher.lnk"
  desktop_link="$profile/Desktop/Kestrune.lnk"
  untouched >"$scratch/untouched.before"
  link_target "$start_link" >"$scratch/start-link.before" || fail "the Start-menu link names no launcher"

  step "an installer whose bytes are not the published ones"
  printf 'X' >>"$served"
  refused wrong-digest "SHA-256"
  cp "$scratch/installer.exe" "$served"

  step "an installer signed by another certificate"
  cp "$scratch/installer.exe" "$scratch/other-signer.exe"
  KESTRUNE_SIGN_DIR="$work/other-signer" "$source/scripts/sign-windows" "$scratch/other-signer.exe" >/dev/null 2>&1 ||
    fail "could not sign the installer with another certificate"
  cp "$scratch/other-signer.exe" "$served"
  python3 - "$manifest" "$(sha256sum "$served" | cut -d' ' -f1)" <<'EOF'
import json, sys
manifest = json.load(open(sys.argv[1]))
manifest["launcher"]["windows"]["sha256"] = sys.argv[2]
json.dump(manifest, open(sys.argv[1], "w"), indent=2)
EOF
  refused other-signer "another certificate"
  cp "$scratch/installer.exe" "$served"
  cp "$scratch/manifest.json" "$manifest"

  step "an installer that always fails: a file of the install held open"
  x86_64-w64-mingw32-g++-posix -O2 -static -o "$scratch/file_holder.exe" "$source/tests/windows/file_holder.cpp" -lshell32 ||
    fail "could not build the file holder"
  (exec wine "$scratch/file_holder.exe" "$installed_win\\Uninstall Kestrune Launcher.exe" 'C:\held.txt') >/dev/null 2>&1 &
  holder=$!
  for _ in $(seq 200); do [ -f "$WINEPREFIX/drive_c/held.txt" ] && break; sleep 0.1; done
  [ -f "$WINEPREFIX/drive_c/held.txt" ] || fail "the file holder did not start"
  rm -f "$attempts"
  fetches=$(installer_fetches)
  start_installed "$work/launcher-failing.log"
  for _ in $(seq 600); do running "$launcher_pid" || break; sleep 0.1; done
  running "$launcher_pid" && fail "the launcher did not end for its update: $(grep 'Launcher update' "$work/launcher-failing.log")"
  # The installer gives 1.0.0 back by itself (its output reaches the same log through the installer),
  # which does not try 1.1.0 again.
  wait_update failing
  [ "$(installer_fetches)" = $((fetches + 1)) ] || fail "the installer that fails was fetched $(($(installer_fetches) - fetches)) times, not once"
  grep -q "^Launcher update ignored: launcher 1.1.0 was tried recently" "$work/launcher-failing.log" ||
    fail "the launcher the failed installer started again did not leave 1.1.0 alone: $(grep 'Launcher update' "$work/launcher-failing.log")"
  end_launchers
  kill "$holder" 2>/dev/null || true
  wait "$holder" 2>/dev/null || true
  expect_old "a failing installer"
  grep -q '"1.1.0"' "$attempts" || fail "the launcher did not remember trying 1.1.0: $(cat "$attempts" 2>/dev/null)"

  step "the installer killed during its switch"
  rm -f "$attempts"
  start_installed "$work/launcher-killed.log"
  new_list="$installed/.kestrune-update/installed-files.txt"
  deadline=$((SECONDS + 120))
  while [ ! -e "$new_list" ] && [ "$SECONDS" -lt "$deadline" ]; do :; done
  [ -e "$new_list" ] || fail "the installer never began its switch"
  installer_pids="$(ours 'launcher-setup\.exe')"
  [ -n "$installer_pids" ] || fail "no installer process to kill"
  # shellcheck disable=SC2086 # one pid a word
  kill -KILL $installer_pids
  if [ -e "$new_list" ]; then
    # Each entry is listed just before it takes its place.
    listed=$(iconv -f UTF-16LE -t UTF-8 "$new_list" | grep -c .)
    step "killed with $listed entries of 1.1.0 listed, the switch under way"
  else
    step "killed after the switch was committed"
  fi
  for _ in $(seq 100); do running "$launcher_pid" || break; sleep 0.1; done
  launcher_pid=""
  start_installed "$work/launcher-after-kill.log"
  wait_update killed
  end_launchers

  step "updating to 1.1.0"
  rm -f "$attempts"
  fetches=$(installer_fetches)
  start_installed "$work/launcher-update.log"
  first=$launcher_pid
  for _ in $(seq 600); do running "$first" || break; sleep 0.1; done
  running "$first" && fail "the launcher did not end for its update: $(grep 'Launcher update' "$work/launcher-update.log")"
  # The new launcher's window, back by itself.
  wait_update updated
  shot 2-updated
  [ "$(wine_reg_version)" = 1.1.0 ] || fail "Apps & features says $(wine_reg_version), not 1.1.0"
  cmp -s "$installed/kestrune-launcher.exe" "$program_new" || fail "the program file is not 1.1.0's"
  [ ! -e "$installed/.kestrune-update" ] || fail "the update left $installed/.kestrune-update"
  # After the killed run's switch was undone: exactly 1.1.0's files, each as packaged.
  (cd "$package_build/stage" && find . -mindepth 1 && echo "./Uninstall Kestrune Launcher.exe" && echo ./installed-files.txt) |
    LC_ALL=C sort >"$scratch/expected-files"
  (cd "$installed" && find . -mindepth 1) | LC_ALL=C sort | diff "$scratch/expected-files" - >&2 ||
    fail "the install folder does not hold exactly launcher 1.1.0's files"
  (cd "$package_build/stage" && find . -type f) | while IFS= read -r file; do
    cmp -s "$package_build/stage/$file" "$installed/$file" || echo "$file"
  done | grep . >&2 && fail "these installed files are not 1.1.0's"
  [ "$(installer_fetches)" = $((fetches + 1)) ] || fail "the installer was fetched $(($(installer_fetches) - fetches)) times, not once"
  grep -qF 'ua="KestruneLauncher/1.1.0 (Windows)"' "$work/nginx/access.log" || fail "the new launcher never checked the site"
  end_launchers
  untouched >"$scratch/untouched.after"
  diff "$scratch/untouched.before" "$scratch/untouched.after" >&2 || fail "the update changed the game, the settings or the desktop shortcut"
  link_target "$start_link" | cmp -s "$scratch/start-link.before" - || fail "the Start-menu link's target changed"
  step "the launcher's update cases took $((SECONDS - cases_started)) s"
}
