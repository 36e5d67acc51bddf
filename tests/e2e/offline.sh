# Play without the site (sourced by end_to_end.test.sh): with the game installed and the site
# down, the launcher offers Play of the installed version in French and in English without an
# error box, and Play starts the game; once the site is up again the next start checks as before.

offline_status() { # LANGUAGE VERSION: the row's text, as a pattern
  case "$1" in
    fr) echo "Impossible de vérifier les mises à jour\\. Version installée : ${2//./\\.}" ;;
    en) echo "Unable to check for updates\\. Installed version: ${2//./\\.}" ;;
  esac
}

# Writes LANGUAGE into the launcher's settings file, as the settings page saves it.
choose_language() { # LANGUAGE
  /usr/bin/python3 - "$(appdata)/launcher_config.json" "$1" <<'PY'
import json, os, sys
path, language = sys.argv[1:]
settings = json.load(open(path, encoding="utf-8")) if os.path.exists(path) else {}
settings["language"] = language
with open(path, "w", encoding="utf-8") as out:
    json.dump(settings, out, indent=2, ensure_ascii=False)
PY
}

run_offline() {
  local button version language
  start_accessibility
  step "play without the site"
  make_player
  install_by_clicks
  close_launcher
  version="$(/usr/bin/python3 -c 'import json, sys; print(json.load(open(sys.argv[1]))["version"])' \
    "$(default_dir)/game/version_local.json")"

  nginx_site_stop
  for language in fr en; do
    choose_language "$language"
    start_launcher
    button="$(wait_button "$PLAY" "$panel" 60)" || fail "offline in $language, the launcher did not offer Play"
    find_text label "$(offline_status "$language" "$version")" 20 >/dev/null ||
      fail "offline in $language, the panel does not say which version is installed: $(window_texts)"
    # The check has ended; an error box would have opened with its row.
    sleep 2
    if xdotool search --onlyvisible --name '^(Erreur|Error)$' >/dev/null 2>&1; then
      fail "offline in $language, an error box opened"
    fi
    shot "offline-$language"
    [ "$language" = en ] || close_launcher
  done

  : >"$work/launcher.log"
  click "$button"
  timeout 10 tail --pid="$launcher_pid" -f /dev/null || fail "the launcher did not close after Play offline"
  launcher_pid=""
  timeout 20 bash -c "until grep -qxF 'Kestrune demo game: Release: $version' '$work/launcher.log'; do sleep 0.2; done" ||
    fail "Play offline did not start the installed game"
  for _ in $(seq 100); do
    [ -n "$(our_games)" ] || break
    sleep 0.2
  done

  start_server
  start_launcher
  wait_button "$PLAY" "$panel" 60 >/dev/null || fail "with the site back, the launcher did not offer Play"
  find_text label "The application is up to date: ${version//./\\.}" 20 >/dev/null ||
    fail "with the site back, the check did not run: $(window_texts)"
  close_launcher
}
