# The player's path through the launcher (sourced by end_to_end.test.sh): install, play, update,
# move the installation from the settings page, uninstall and install again.

default_dir() { echo "$player/local/Kestrune"; }

# The settings page: the gear at the right end of the links bar.
open_settings() {
  local gear
  gear="$(wait_button "$BLUE" "$((WX + 1150)) $((WY + 108)) 106 56" 10 0.15)" || fail "no settings button"
  click "$gear"
  sleep 1
}

# The settings page's cards, one below the other: language, shortcut, installation folder (its
# "Choose another folder" at the right, near y 590), uninstall (the only red button).
settings_area() { echo "$((WX + 24)) $((WY + 190)) 1232 730"; }

first_install() {
  step "first installation"
  start_launcher
  shot 01-checking
  local button
  button="$(wait_button "$INSTALL" "$panel" 60)" || fail "the launcher never offered Install"
  shot 02-not-installed
  expect_absent "$(appdata)/launcher_config.json"
  expect_absent "$player/Desktop/Kestrune.desktop"
  click "$button"
  answer_dialog '^(Kestrune installation|Installation de Kestrune)$' "$INSTALL" 03-install-location
  button="$(wait_button "$PLAY" "$panel" 120)" || fail "the installation did not end with Play"
  shot 04-installed
  expect_installed "$(default_dir)" 1.0.0
  # Continuing with the proposed folder changes no setting, and the profile waits for Play.
  expect_absent "$(appdata)/launcher_config.json"
  expect_bytes "$(appdata)/profile.json" '{
    "display_mode": "Fenêtré",
    "volume": 80
}'
  play_button="$button"
}

play() {
  step "Play"
  : >"$work/launcher.log"
  click "$play_button"
  timeout 10 tail --pid="$launcher_pid" -f /dev/null || fail "the launcher did not close after Play"
  launcher_pid=""
  wait_window '^Kestrune$' >/dev/null
  shot 05-game
  local game
  game="$(default_dir)/game"
  for line in "Language: en" "Display mode: windowed" "  KESTRUNE_DISPLAY_MODE: (none)" "Release: 1.0.0" \
    "Started in: $game"; do
    timeout 10 bash -c "until grep -qxF 'Kestrune demo game: $line' '$work/launcher.log'; do sleep 0.2; done" ||
      fail "the game did not report '$line'"
  done
  for _ in $(seq 100); do
    [ -n "$(our_games)" ] || break
    sleep 0.2
  done
  [ -z "$(our_games)" ] || fail "the game did not close by itself"
  expect_bytes "$(appdata)/profile.json" '{
    "display_mode": "windowed",
    "volume": 80,
    "language": "en"
}'
  expect_installed "$(default_dir)" 1.0.0
}

update() {
  step "update to a newly published release"
  "$tools/publish-release" "$site" "$origin" "$launcher_build" 1.1.0 >/dev/null
  start_launcher
  local button
  button="$(wait_button "$UPDATE" "$panel" 60)" || fail "the launcher did not offer the update"
  shot 06-update-available
  click "$button"
  wait_button "$PLAY" "$panel" 120 >/dev/null || fail "the update did not end with Play"
  shot 07-updated
  expect_installed "$(default_dir)" 1.1.0
}

move_installation() {
  step "moving the installation from the settings page"
  local parent="$player/elsewhere"
  mkdir -p "$parent"
  open_settings
  shot 08-settings
  local choose
  choose="$(wait_button "$BLUE" "$((WX + 800)) $((WY + 520)) 456 90" 10 0.2)" ||
    fail "no Choose another folder button"
  click "$choose"
  local chooser
  chooser="$(wait_window '^Choose the Kestrune installation folder$')"
  sleep 1
  shot 09-folder-chooser
  window_geometry "$chooser"
  xdotool mousemove $((X + WIDTH / 2)) $((Y + 10))
  xdotool windowfocus --sync "$chooser" 2>/dev/null || true
  xdotool key ctrl+a
  xdotool type --delay 20 "$parent"
  xdotool key Return
  answer_dialog '^Confirm folder$' "$INSTALL" 10-confirm-folder
  answer_dialog '^Move installation$' "$INSTALL" 11-move-question
  sleep 1
  shot 12-moved
  expect_absent "$(default_dir)"
  expect_installed "$parent/Kestrune" 1.1.0
  expect_bytes "$(appdata)/launcher_config.json" "{
  \"install_dir\": \"$parent/Kestrune\",
  \"language\": \"en\"
}"
  close_launcher
  # The next start verifies the moved game and finds it up to date.
  start_launcher
  wait_button "$PLAY" "$panel" 60 >/dev/null || fail "the moved installation is not up to date"
  shot 13-moved-up-to-date
  moved_dir="$parent/Kestrune"
}

uninstall_and_reinstall() {
  step "uninstalling"
  local config
  config="$(cat "$(appdata)/launcher_config.json")"
  open_settings
  local red
  red="$(wait_button "$DANGER" "$(settings_area)" 10 0.02)" || fail "no uninstall button"
  click "$red"
  answer_dialog '^Uninstall Kestrune$' "$DANGER" 14-uninstall-question
  answer_dialog '^Uninstall complete$' "$INSTALL" 15-uninstalled
  expect_absent "$moved_dir"
  expect_absent "$player/Desktop/Kestrune.desktop"
  expect_bytes "$(appdata)/launcher_config.json" "$config"
  expect_bytes "$(appdata)/profile.json" '{
    "display_mode": "windowed",
    "volume": 80,
    "language": "en"
}'
  close_launcher

  step "installing again"
  start_launcher
  local button
  button="$(wait_button "$INSTALL" "$panel" 60)" || fail "the launcher did not offer Install after uninstalling"
  click "$button"
  answer_dialog '^Kestrune installation$' "$INSTALL" 16-reinstall-location
  wait_button "$PLAY" "$panel" 120 >/dev/null || fail "installing again did not end with Play"
  shot 17-reinstalled
  expect_installed "$moved_dir" 1.1.0
  expect_bytes "$(appdata)/launcher_config.json" "$config"
  close_launcher
}

run_scenario() {
  first_install
  play
  update
  move_installation
  uninstall_and_reinstall
}
