# 50 language changes in a row while an installation works and the news carousel fades between
# its pictures (sourced by end_to_end.test.sh, after faults.sh). Each change goes through the
# settings page's selector, as a player would; the window comes back rebuilt on the home page, and
# the next change waits for it. A few changes wait for the carousel to turn first, so that they land
# just after a fade has started, and a few times the main button, to which the check after a change
# gives its row, must stay disabled. The fault server drips the release's files meanwhile, so the
# run works through all of it. Afterwards: the launcher still runs, the server saw one download of
# each file, the window speaks the last language chosen and the settings file holds it.

STORM_CHANGES="${KESTRUNE_E2E_LANGUAGE_CHANGES:-50}"

# What each language shows: the selector's entry, a link of the links bar, the news' second card.
language_entry() { case "$1" in fr) echo "Français" ;; en) echo "English" ;; esac; }
language_link() { case "$1" in fr) echo "Site officiel" ;; en) echo "Official website" ;; esac; }
second_card_title() {
  case "$1" in
    fr) echo "La forge des Runes rallume ses feux" ;;
    en) echo "The Rune forge lights its fires again" ;;
  esac
}

click_text() { # ROLE NAME SECONDS WHAT
  local centre
  centre="$(find_text "$1" "$2" "$3")" || fail "$4: no $1 '$2' on screen:
$(window_texts)"
  click "$centre"
}

# From the home page in language FROM to the home page in language TO, through the settings page.
change_language() { # FROM TO
  click_text "push button" "⚙️" 60 "opening the settings page"
  click_text "combo box" "$(language_entry "$1")" 20 "opening the language selector"
  # The list's entries exist while it is closed too; give the popup time to place them.
  sleep 0.3
  click_text "list item" "$(language_entry "$2")" 10 "choosing $2"
  # Rebuilt hidden and shown again on the home page, in the new language.
  find_text "push button" "$(language_link "$2")" 60 >/dev/null ||
    fail "the window did not come back in $2:
$(window_texts)"
  find_text "combo box" "$(language_entry "$2")" 0 >/dev/null && fail "the window came back on the settings page"
  kill -0 "$launcher_pid" 2>/dev/null || fail "the launcher ended during the language changes"
}

# The check after a change posts its row while the run works: the main button shows the row's
# text but stays disabled, so that no click can start a second run.
main_button_disabled_during_run() { # LANGUAGE
  local names rows texts
  case "$1" in
    fr) names="Installer|Mettre à jour" rows="L'application n'est pas installée\\.|Mise à jour disponible : .*" ;;
    en) names="Install|Update" rows="The application is not installed\\.|Update available: .*" ;;
  esac
  find_text label "$rows" 60 >/dev/null || fail "no check row after the language change: $(window_texts)"
  texts="$(window_texts)"
  grep -Eqx "push button: ($names)" <<<"$texts" || fail "the main button does not show the check's row: $texts"
  shot 26-disabled-during-run
  if find_text "push button" "$names" 0 >/dev/null; then fail "the check enabled the main button during the run"; fi
}

# Every file of VERSION was requested exactly once from the fault server.
expect_one_download_each() {
  local version="$1" file count
  while IFS= read -r file; do
    count="$(grep -c "\"GET /launcher/releases/$version/files/$file HTTP" "$work/fault-server.log" || true)"
    [ "$count" = 1 ] || fail "$file of $version was downloaded $count times"
  done < <(cd "$work/releases-src/$version" && find . -type f -printf '%P\n')
}

language_storm() {
  local version=5.0.0 from=en to i
  start_accessibility
  step "$STORM_CHANGES language changes while a run works and the news fades"
  make_player
  publish_faulty "$version" files
  serve_release "$version"
  fault_mode drip
  start_launcher
  start_run
  timeout 30 bash -c "until grep -q 'GET /launcher/releases/$version/' '$work/fault-server.log'; do sleep 0.2; done" ||
    fail "the run did not start downloading"
  for i in $(seq "$STORM_CHANGES"); do
    if [ "$from" = en ]; then to=fr; else to=en; fi
    # Every tenth change waits until the carousel turns, which fades to the next picture.
    if [ $((i % 10)) = 5 ]; then
      find_text label "$(second_card_title "$from")" 40 >/dev/null || fail "the news carousel did not turn"
    fi
    change_language "$from" "$to"
    if [ $((i % 10)) = 0 ]; then step "$i language changes done"; fi
    if [ $((i % 20)) = 10 ]; then main_button_disabled_during_run "$to"; fi
    from="$to"
  done
  step "all $STORM_CHANGES language changes done; the run still works, and is let finish"
  shot 25-after-language-changes
  expect_absent "$(default_dir)/game/version_local.json"
  # The first save made the file: the language, then the folder in use.
  expect_bytes "$(appdata)/launcher_config.json" "{
  \"language\": \"$from\",
  \"install_dir\": \"$(default_dir)\"
}"
  fault_mode pass
  wait_button "$PLAY" "$panel" 120 >/dev/null || fail "the run did not end with Play after the language changes"
  find_text "push button" "$(language_link "$from")" 10 >/dev/null || fail "the window is not in $from at the end"
  expect_release "$(default_dir)" "$version"
  expect_one_download_each "$version"
  close_launcher
}
