#!/usr/bin/env bash
# A player whose folders cannot be written, with the real launcher under Xvfb: APPDATA naming a
# file, then a read-only folder, ends the start-up with an error box in the system's language that
# names the folder and the reason, before any window, and the process then exits with status 1;
# LOCALAPPDATA naming a file leaves the launcher's check with a row and an error box that name the
# game folder that cannot be created, while the site answers. Screenshots go to
# BUILD_DIR/unwritable-folders-artefacts/.
#
# Arguments: BUILD_DIR SOURCE_DIR. The launcher is built in SOURCE_DIR/build-e2e.
set -euo pipefail
build="$1" source="$(cd "$2" && pwd)"
# shellcheck source=tests/e2e/harness.sh
source "$source/tests/e2e/harness.sh" unwritable-folders-artefacts unwritable-run

start_display
start_session_bus
start_accessibility
start_server
"$tools/make-site" "$site" "$origin" "$launcher_build" >/dev/null
make_player

# Starts the launcher with the player's folders APPDATA and LOCALAPPDATA and the locale LANG, after
# the command WRAPPER... if any.
spawn_with_folders() { # APPDATA LOCALAPPDATA LANG [WRAPPER...]
  local appdata="$1" local_data="$2" language="$3"
  shift 3
  : >"$work/launcher.log"
  env -u LC_ALL -u LC_CTYPE HOME="$player/home" APPDATA="$appdata" LOCALAPPDATA="$local_data" LANG="$language" \
    XDG_CONFIG_HOME="$player/config" XDG_CACHE_HOME="$work/cache" "$@" "$launcher" >>"$work/launcher.log" 2>&1 &
  launcher_pid=$!
}

# The box is the only window, it says TEXT (a pattern), and once OK is pressed the process ends
# with status 1.
expect_fatal_box() { # TEXT SHOT
  find_text label "$1" 60 >/dev/null || fail "no error box saying '$1': $(window_texts) $(cat "$work/launcher.log")"
  local windows
  windows="$(xdotool search --onlyvisible --name '.' 2>/dev/null | wc -l)"
  [ "$windows" = 1 ] || fail "$windows windows are shown beside the error box"
  shot "$2"
  click "$(find_text 'push button' 'OK' 10)"
  local status=0
  wait "$launcher_pid" || status=$?
  launcher_pid=""
  [ "$status" = 1 ] || fail "the launcher ended with status $status after the error box, not 1"
}

step "APPDATA names a file"
printf 'not a folder' >"$work/appdata-file"
spawn_with_folders "$work/appdata-file" "$player/local" fr_FR.UTF-8
expect_fatal_box "Kestrune Launcher ne peut pas démarrer : le dossier ${work//./\\.}/appdata-file/Kestrune est inutilisable \\(Not a directory\\)\\." 1-appdata-a-file

step "APPDATA is a read-only folder"
mkdir -p "$work/appdata-read-only"
# A read-only file system stops root too, where file modes would not.
spawn_with_folders "$work/appdata-read-only" "$player/local" en_US.UTF-8 \
  unshare --map-root-user --mount sh -c 'mount -t tmpfs -o ro kestrune-ro "$1" && shift && exec "$@"' sh \
  "$work/appdata-read-only"
expect_fatal_box "Kestrune Launcher cannot start: the folder ${work//./\\.}/appdata-read-only/Kestrune cannot be used \\(Read-only file system\\)\\." 2-appdata-read-only

step "LOCALAPPDATA names a file: the check names the game folder"
printf 'not a folder' >"$work/local-file"
spawn_with_folders "$player/appdata" "$work/local-file" en_US.UTF-8
game_dir_text="Unable to create the game folder ${work//./\\.}/local-file/Kestrune/game: Not a directory"
wait_window '^Kestrune Launcher$' 90 >/dev/null
find_text label "$game_dir_text" 60 >/dev/null ||
  fail "the panel does not name the game folder: $(window_texts)"
wait_window '^Error$' 20 >/dev/null
shot 3-game-folder
if window_texts | grep -q 'Unable to check for updates'; then
  fail "the panel blames the check of the site: $(window_texts)"
fi
close_launcher
echo "unwritable folders: all checks passed; screenshots in $artefacts"
