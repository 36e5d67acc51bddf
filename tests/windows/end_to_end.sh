#!/usr/bin/env bash
# A Windows player's whole path, under Wine on an Xvfb display: the installer made by
# scripts/package-windows for the demo's nginx site (its CA shipped in the package) and signed by a
# test CA, run silently; the installed launcher started from its folder; a release published with
# kestrune-publish.exe under Wine; a real click on Install, then on Play, which starts the Windows
# stand-in game with the player's language, and after which the launcher ends on its own (all of it with
# an openssl.cnf planted where the shipped libcrypto names its folder, which must never be read); the
# launcher's update of itself to 1.1.0, and its refusals and failures (tests/windows/self_update.sh); the
# uninstaller, which leaves the game profile the launcher wrote, the game and the desktop shortcut; then
# the launcher installed into C:\Kestrune Launcher with a Qt prefix planted around it, whose platform
# plug-in must still be its own (tests/windows/qt_prefix.sh). Screenshots go to BUILD_DIR/windows-e2e-artefacts/; with
# KESTRUNE_UPDATE_SCREENSHOTS=1 the home page also to docs/screenshots/windows_home_en.png.
#
# Arguments: BUILD_DIR SOURCE_DIR WINDOWS_TEST_BUILD (the tree scripts/test-windows built, for
# kestrune-publish.exe and the stand-in game). The package is built in SOURCE_DIR/build-e2e-windows.
set -euo pipefail
build="$1" source="$(cd "$2" && pwd)" windows_build="$(cd "$3" && pwd)"
# shellcheck source=tests/e2e/harness.sh
source "$source/tests/e2e/harness.sh" windows-e2e-artefacts windows-run --no-launcher
skip_without wine wineboot wineserver makensis osslsigncode

package_build="$source/build-e2e-windows"
site_port "$package_build"
pki="$work/pki"
"$source/tests/windows/make-signing-certificates" "$pki" || fail "openssl could not make the signing certificates"

step "packaging launcher 1.0.0 for $origin"
# The version named each time: the tree keeps the last one built (self_update.sh builds 1.1.0 in it).
package_settings=(-DKESTRUNE_SITE_BASE_URL="$origin" -DKESTRUNE_CA_FILE="$ca/ca.pem" -DKESTRUNE_BUILD_TESTS=OFF)
installer="$(KESTRUNE_BUILD_DIR="$package_build" KESTRUNE_SIGN_CERT="$pki/signer.pem" KESTRUNE_SIGN_KEY="$pki/signer-key.pem" \
  "$source/scripts/package-windows" "${package_settings[@]}" -DKESTRUNE_VERSION=1.0.0 2>"$work/package.log" |
  tail -n 1)" || fail "packaging failed (see $work/package.log)"
[ -f "$installer" ] || fail "package-windows did not name an installer: '$installer'"
# shellcheck source=tests/windows/self_update.sh
source "$source/tests/windows/self_update.sh"
package_launcher_update
size=$(stat -c %s "$installer")
[ "$size" -le $((40 * 1024 * 1024)) ] || fail "the installer takes $size bytes, more than 40 MB"
step "the installer takes $((size / 1024)) KiB"
while IFS= read -r program; do
  osslsigncode verify -CAfile "$pki/ca.pem" -in "$program" >"$scratch/verify.log" 2>&1 ||
    fail "$program is not signed by the test CA: $(tail -n 3 "$scratch/verify.log")"
done < <(find "$package_build/stage" -name '*.exe' -o -name '*.dll'; echo "$installer"; echo "$installer_new")

# An English account: Wine takes the user's locale from LC_ALL, and reads "C" as English (US).
export LC_ALL=C.UTF-8
start_display
# shellcheck source=tests/windows/wine_prefix.sh
source "$source/tests/windows/wine_prefix.sh"
new_wine_prefix "$work/wineprefix" "$work/home" 2>"$work/wineboot.log" || fail "$(cat "$work/wineboot.log")"
profile="$WINE_PROFILE"
installed="$profile/AppData/Local/Programs/Kestrune Launcher"
game_dir="$profile/AppData/Local/Kestrune/game"
# Written at Play with the player's language; the launcher's own settings file exists only once changed.
profile_file="$profile/AppData/Roaming/Kestrune/profile.json"

stop_wine() { wineserver -k 2>/dev/null || true; }
trap 'stop_wine; stop_everything' EXIT

step "installing silently"
wine "$installer" /S >"$work/setup.log" 2>&1 || fail "the installer failed: $(cat "$work/setup.log")"
wineserver -w
[ -f "$installed/kestrune-launcher.exe" ] || fail "nothing was installed in $installed"
[ -f "$profile/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Kestrune Launcher.lnk" ] ||
  fail "the Start-menu shortcut is missing"

step "planting an OpenSSL configuration where the shipped libcrypto would look for one"
# Another user of the machine may create such a file wherever the folder is not protected: naming a
# provider module in it would load that user's code into the launcher at its first HTTPS request.
# The launcher's OpenSSL reads no configuration file at all, so the module must never load.
planted="$WINEPREFIX/drive_c/kestrune-planted"
mkdir -p "$planted"
x86_64-w64-mingw32-gcc-posix -shared -o "$planted/module.dll" "$source/tests/windows/planted_module.c" ||
  fail "could not build the planted module"
# Where a Windows folder lies in the Wine prefix. A folder without a drive is on the drive of the
# current folder: the launcher is started in its own folder, on C:, as its shortcuts start it.
wine_folder() {
  case "$1" in
    [A-Za-z]:*) echo "$WINEPREFIX/dosdevices/$(echo "${1:0:1}" | tr '[:upper:]' '[:lower:]'):${1:2}" ;;
    /*) echo "$WINEPREFIX/drive_c$1" ;;
    *) return 1 ;;
  esac
}
openssl_dir="$(strings -a "$installed/libcrypto-3-x64.dll" | sed -n 's/^OPENSSLDIR: "\(.*\)"$/\1/p')"
[ -n "$openssl_dir" ] || fail "the shipped libcrypto names no OPENSSLDIR"
# The folder it names, and the one a libcrypto built into the library prefix without a folder of its
# own named: below that prefix, a path of the build machine.
prefix="$("$source/scripts/windows-libraries" 2>/dev/null | tail -n 1)"
[ -d "$prefix" ] || fail "scripts/windows-libraries named no prefix"
for folder in "$openssl_dir" "$prefix/ssl"; do
  planted_conf="$(wine_folder "$folder")" || fail "not a full Windows folder: $folder"
  mkdir -p "$planted_conf"
  cat >"$planted_conf/openssl.cnf" <<'CONF'
openssl_conf = openssl_init
[openssl_init]
providers = provider_sect
[provider_sect]
default = default_sect
planted = planted_sect
[default_sect]
activate = 1
[planted_sect]
module = C:\\kestrune-planted\\module.dll
activate = 1
CONF
done

step "publishing release 1.0.0 with kestrune-publish.exe"
start_server
cp -r "$tools/www/." "$site/"
/usr/bin/python3 "$tools/make_pictures.py" "$site/news"
/usr/bin/python3 "$tools/make_news.py" "$tools/news_cards.json" "$site" "$origin"
game="$work/game-build"
mkdir -p "$game"
cp "$windows_build/stand_in_game/Kestrune.exe" "$game/"
echo "1.0.0" >"$game/release.txt"
wine "$windows_build/bin/kestrune-publish.exe" --game-version 1.0.0 --base-url "$origin" --into "Z:$site" "Z:$game" \
  >"$work/publish.log" 2>&1 || fail "kestrune-publish.exe failed: $(cat "$work/publish.log")"
[ -f "$site/launcher/version.json" ] || fail "kestrune-publish.exe published no manifest"

step "installing the game with a click"
# Started by its Windows path, as the Start-menu shortcut starts it; its diagnostic lines go to the
# file its standard output is redirected to, though it is a window program.
(cd "$installed" &&
  exec wine 'C:\users\'"$(id -un)"'\AppData\Local\Programs\Kestrune Launcher\kestrune-launcher.exe') >"$work/launcher.log" 2>&1 &
launcher_pid=$!
window="$(wait_window '^Kestrune Launcher$' 120)"
window_geometry "$window"
WX=$X WY=$Y
panel="$((WX + 24)) $((WY + 190)) 420 760"
button="$(wait_button "$INSTALL" "$panel" 90)" || { shot failure-no-install; fail "the launcher never offered Install"; }
shot 1-not-installed
click "$button"
answer_dialog '^(Kestrune installation|Installation de Kestrune)$' "$INSTALL"
button="$(wait_button "$PLAY" "$panel" 180)" || { shot failure-no-play; fail "the installation did not end with Play"; }
cmp -s "$game/Kestrune.exe" "$game_dir/Kestrune.exe" || fail "$game_dir/Kestrune.exe is not the published game"
[ ! -e "$planted/loaded" ] || fail "the launcher read a planted openssl.cnf and loaded its module"
[ -f "$profile/Desktop/Kestrune.lnk" ] || fail "the launcher made no desktop shortcut"
import -window "$window" "$artefacts/windows_home_en.png"
if [ "${KESTRUNE_UPDATE_SCREENSHOTS:-}" = "1" ]; then
  cp "$artefacts/windows_home_en.png" "$source/docs/screenshots/windows_home_en.png"
fi

step "playing"
click "$button"
report="$game_dir/launch_report.json"
for _ in $(seq 300); do
  [ -f "$report" ] && break
  sleep 0.1
done
[ -f "$report" ] || fail "Play did not start the game"
language="$(python3 -c 'import json, sys; print(json.load(open(sys.argv[1]))["language"])' "$report")"
[ "$language" = "en" ] || fail "the game was started with KESTRUNE_LANGUAGE=$language, not en"
grep -q "MODE NORMAL - lang=en" "$work/launcher.log" ||
  fail "the launcher's diagnostic lines did not reach its redirected output: $(tail -n 5 "$work/launcher.log")"
# With the game started, the launcher closes its window and its process ends, with no help.
# (An ended child stays a zombie until waited for, which kill -0 would still find.)
running() { [ -r "/proc/$1/status" ] && ! grep -q '^State:[[:space:]]*Z' "/proc/$1/status"; }
for _ in $(seq 300); do
  running "$launcher_pid" || break
  sleep 0.1
done
if running "$launcher_pid"; then
  shot failure-still-running
  fail "the launcher was still running 30 seconds after it started the game"
fi
launcher_pid=""
wineserver -w

launcher_update_cases

step "uninstalling"
wine "$installed/Uninstall Kestrune Launcher.exe" /S >"$work/uninstall.log" 2>&1 || fail "the uninstaller failed"
wineserver -w
[ ! -e "$installed/kestrune-launcher.exe" ] || fail "the uninstaller left the launcher in place"
[ -f "$profile_file" ] || fail "the uninstaller removed the game profile"
[ -f "$game_dir/Kestrune.exe" ] || fail "the uninstaller removed the game"
[ -f "$profile/Desktop/Kestrune.lnk" ] || fail "the uninstaller removed the launcher's desktop shortcut"

# With the site down: Qt's plug-ins are loaded at start, and no launcher update may come between.
nginx_site_stop
# shellcheck source=tests/windows/qt_prefix.sh
source "$source/tests/windows/qt_prefix.sh"
qt_prefix_case
step "passed"
