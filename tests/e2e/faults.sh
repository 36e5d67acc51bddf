# Faults of an installation (sourced by end_to_end.test.sh): the connection cut half-way through a
# download, a server that stalls past the read time-out, the launcher killed with SIGKILL at random
# moments of file-by-file (a few files, and many downloading at once) and archive installations, a
# full disk (disk_full.sh) and 50 language changes during a run (language_storm.sh). The release
# files are served by fault_server.py, which the published manifests name; the manifest itself comes
# from the demo site.

fault_pid=""

start_fault_server() {
  echo pass >"$work/fault-mode"
  python3 "$here/fault_server.py" "$site" "$ca/server.pem" "$ca/server.key" "$work/fault-mode" \
    "$work/fault-port" 2>"$work/fault-server.log" &
  fault_pid=$!
  for _ in $(seq 100); do
    [ -s "$work/fault-port" ] && break
    kill -0 "$fault_pid" 2>/dev/null || fail "the fault server did not start: $(cat "$work/fault-server.log")"
    sleep 0.1
  done
  fault_origin="https://127.0.0.1:$(cat "$work/fault-port")"
}

# Replaced in one rename: the server reads the mode while a response runs, and must never see it empty.
fault_mode() {
  echo "$1" >"$work/fault-mode.partial"
  mv -f "$work/fault-mode.partial" "$work/fault-mode"
}

one_pack() { head -c 1048576 /dev/urandom >"$1/pack.bin"; }

# 24 files of 128 KiB, enough for every connection of a parallel run to carry several files. They
# include one_pack's name, so that this release fully replaces one made by one_pack.
many_packs() {
  local i
  head -c 131072 /dev/urandom >"$1/pack.bin"
  for i in $(seq -w 23); do head -c 131072 /dev/urandom >"$1/pack$i.bin"; done
}

# Publishes VERSION of a game whose files the fault server serves; "archive" ships one ZIP. Its
# data folder is filled by the command FILLER DATA_DIR (default: one 1 MiB file of random bytes).
publish_faulty() {
  local version="$1" kind="${2:-files}" filler="${3:-one_pack}" game="$work/releases-src/$1" release="$site/launcher/releases/$1"
  mkdir -p "$game"
  cp "$launcher_build/demo_game/Kestrune.exe" "$game/"
  printf '%s\n' "$version" >"$game/release.txt"
  mkdir -p "$game/data"
  "$filler" "$game/data"
  local flags=()
  [ "$kind" = archive ] && flags=(--archive)
  "$launcher_build/bin/kestrune-publish" --game-version "$version" "${flags[@]}" \
    --base-url "$fault_origin/launcher/releases/$version/files/" "$game" "$release" >"$scratch/publish.log" 2>&1 ||
    fail "kestrune-publish refused release $version: $(cat "$scratch/publish.log")"
}

serve_release() {
  cp "$site/launcher/releases/$1/version.json" "$site/launcher/version.json.partial"
  mv -f "$site/launcher/version.json.partial" "$site/launcher/version.json"
}

# The game folder in DIR holds exactly the files of VERSION as published, with its record.
expect_release() {
  local game="$1/game" version="$2"
  diff -r --exclude=version_local.json --exclude=_downloads "$work/releases-src/$version" "$game" >/dev/null ||
    fail "$game does not hold exactly release $version"
  expect_bytes "$game/version_local.json" "$(expected_record "$version")"
}

# Everything the player owns except the installation, the settings folder and the desktop.
outside_listing() {
  (cd "$player" && find . -path ./local/Kestrune -prune -o -path ./appdata/Kestrune -prune -o \
    -path ./Desktop -prune -o -type f -print0 | sort -z | xargs -0 -r sha256sum)
}

expect_json_objects() {
  local file
  for file in "$(appdata)/launcher_config.json" "$(appdata)/profile.json"; do
    [ -e "$file" ] || continue
    python3 -c 'import json, sys; assert isinstance(json.load(open(sys.argv[1], encoding="utf-8")), dict)' "$file" ||
      fail "$file does not parse as a JSON object"
  done
}

# Waits for the main button whatever it offers and prints "COLOUR X Y".
wait_any_button() {
  local colour centre
  for _ in $(seq 120); do
    for colour in "$INSTALL" "$UPDATE" "$PLAY" "$RETRY"; do
      import -window root "$scratch/screen.png"
      # shellcheck disable=SC2086
      if centre="$("$tools/find_button.py" "$scratch/screen.png" $panel "$colour" 0.6)"; then
        echo "$colour $centre"
        return 0
      fi
    done
    sleep 0.5
  done
  return 1
}

# Starts whatever run the main button offers: Install (through its dialog) or Update. With
# "or-done", Play (the killed run had already finished) needs no run.
start_run() {
  local found colour
  found="$(wait_any_button)" || fail "the launcher offered no action"
  colour="${found%% *}"
  case "$colour" in
    "$INSTALL")
      click "${found#* }"
      answer_dialog '^Kestrune installation$' "$INSTALL"
      ;;
    "$UPDATE") click "${found#* }" ;;
    "$PLAY") [ "${1:-}" = or-done ] || fail "the launcher offered Play where a run was due" ;;
    *) fail "the launcher offered $colour where a run was due" ;;
  esac
}

# One start and one run end with VERSION installed (in DIR, by default the default folder).
expect_one_run_completes() {
  start_launcher
  start_run or-done
  wait_button "$PLAY" "$panel" 120 >/dev/null || fail "the run after the fault did not end with Play"
  expect_release "${2:-$(default_dir)}" "$1"
  close_launcher
}

# A download that fails shows the failed row (Retry) and the error box; the next run completes.
download_fault() {
  local mode="$1" version="$2" shot_name="$3"
  step "a download that fails: $mode"
  make_player
  publish_faulty "$version"
  serve_release "$version"
  fault_mode "$mode"
  start_launcher
  start_run
  # A stalled answer ends after the 30 s read time-out, and a download that cannot go on from where it
  # stopped starts afresh once: the box may take two time-outs.
  wait_window '^Error$' 120 >/dev/null
  wait_button "$RETRY" "$panel" 10 >/dev/null || fail "the failed run shows no Retry button"
  shot "$shot_name"
  # The box stays open: ending the launcher closes it, as a player closing the window would.
  expect_json_objects
  close_launcher
  fault_mode pass
  expect_one_run_completes "$version"
}

kill_moments() {
  local moments="${KESTRUNE_E2E_KILLS:-30}" outside i version
  step "SIGKILL at $moments random moments of installations"
  make_player
  publish_faulty 3.0.0 files
  publish_faulty 3.1.0 archive
  publish_faulty 3.2.0 files many_packs
  fault_mode slow
  outside="$(outside_listing)"
  for i in $(seq "$moments"); do
    # Alternate the release kinds, so that every run has work to do: many files downloading several
    # at a time when the kill comes, the archive (which clears what the many files left), a few files.
    case $((i % 3)) in
      1) version=3.2.0 ;;
      2) version=3.1.0 ;;
      0) version=3.0.0 ;;
    esac
    serve_release "$version"
    start_launcher
    start_run
    local delay
    delay="$(python3 -c 'import random; print(round(random.uniform(0, 4), 2))')"
    sleep "$delay"
    kill -KILL "$launcher_pid"
    wait "$launcher_pid" 2>/dev/null || true
    launcher_pid=""
    step "killed $delay s into the run of $version; checking the next run"
    expect_json_objects
    expect_one_run_completes "$version"
    expect_json_objects
    [ "$(outside_listing)" = "$outside" ] || fail "a file outside the installation and settings changed"
  done
  shot 22-after-kills
}

run_faults() {
  start_fault_server
  if runs_part cut; then download_fault cut 2.0.0 20-connection-cut; fi
  if runs_part stall; then download_fault stall 2.1.0 21-server-stall; fi
  if runs_part kills; then kill_moments; fi
  if runs_part disk-full; then disk_full; fi
  if runs_part language-storm; then language_storm; fi
  if runs_part hostile; then hostile_release; fi
}
