#!/usr/bin/env bash
# Downloads cut short by the player and resumed by the next start, through nginx with the rules of
# docs/hosting.md (its own ETag and If-Range), slowed down with limit_rate so that the cut falls
# half-way: the real launcher under Xvfb installs a file-by-file release and its window is closed
# (WM_DELETE_WINDOW, as a close button sends it) while a 3.5 MiB file downloads; started again, it
# asks nginx only for the rest of that file. Then it updates to an archive release and is killed
# (SIGKILL) while the archive downloads; started again, it asks only for the rest of the archive.
# nginx's log of body bytes must show exactly the bytes the cut run had not kept, asked for with
# Range and If-Range, the progress line must count only what the run fetches, and each run ends
# with the published files and no partial download left.
# Screenshots go to BUILD_DIR/nginx-resume-artefacts/.
#
# Arguments: BUILD_DIR SOURCE_DIR. The launcher is built in SOURCE_DIR/build-e2e (tests/e2e/harness.sh).
set -euo pipefail
build="$1" source="$(cd "$2" && pwd)"
# shellcheck source=tests/e2e/harness.sh
source "$source/tests/e2e/harness.sh" nginx-resume-artefacts nginx-resume
skip_without curl

start_display
start_session_bus
start_server
start_accessibility

# The test's own additions to nginx's configuration: a log of each request's body bytes, Range
# and If-Range, and a rate that makes each release file take seconds (a longer prefix than
# kestrune-site.conf's block for the releases, so it takes over from it).
nginx_folder="$work/nginx" bytes_log="$work/nginx/bytes.log"
awk -v http="    log_format bytes '\$uri \$status \$body_bytes_sent \"\$http_range\" \"\$http_if_range\"';
    access_log $bytes_log bytes;" -v server="        location ^~ /launcher/releases/1. { limit_rate 256k; }
        location = /rules-in-force { return 200 'slow'; }" \
  '{ print } /^ *access_log / { print http } /kestrune-site\.conf;/ { print server }' \
  "$nginx_folder/nginx.conf" >"$scratch/nginx.conf"
mv "$scratch/nginx.conf" "$nginx_folder/nginx.conf"
nginx -p "$nginx_folder" -c "$nginx_folder/nginx.conf" -e "$nginx_folder/error.log" -s reload ||
  fail "nginx did not reload: $(tail -n 5 "$nginx_folder/error.log")"
for _ in $(seq 100); do
  [ "$(curl -sS --cacert "$ca/ca.pem" "$origin/rules-in-force" 2>/dev/null)" = slow ] && break
  sleep 0.1
done
[ "$(curl -sS --cacert "$ca/ca.pem" "$origin/rules-in-force" 2>/dev/null)" = slow ] ||
  fail "nginx did not take the test's rules: $(tail -n 5 "$nginx_folder/error.log")"

game="$work/game-build"
big=data/world.pak
# Below the size from which kestrune-publish writes a chunk index: this file is fetched whole.
head -c $((3584 * 1024)) /dev/urandom >"$scratch/world.pak"
publish() { # VERSION [OPTION...]
  local version="$1"
  shift
  rm -rf "$game"
  mkdir -p "$game/data"
  cp "$launcher_build/demo_game/Kestrune.exe" "$game/"
  echo "$version" >"$game/release.txt"
  cp "$scratch/world.pak" "$game/$big"
  "$launcher_build/bin/kestrune-publish" --game-version "$version" --base-url "$origin" --into "$site" "$@" \
    "$game" >>"$work/publish.log" 2>&1 || fail "publishing $version failed: $(cat "$work/publish.log")"
}

install_dir="$player/local/Kestrune"
log_lines() { wc -l <"$bytes_log"; }
# The lines of the bytes log for URI after line FROM.
requests_for() { awk -v from="$1" -v uri="$2" 'NR > from && $1 == uri' "$bytes_log"; }
sent() { requests_for "$1" "$2" | awk '{ sum += $3 } END { print sum + 0 }'; }

# The bytes the next run must fetch of the release files in FILES for the installation's TARGETS
# folder: nothing of a file already in place, the rest of one whose partial download has a record,
# the whole of any other.
remaining_bytes() { # FILES TARGETS
  local file target total=0
  while IFS= read -r -d '' file; do
    target="$2/${file#"$1"/}"
    if cmp -s "$file" "$target"; then continue; fi
    if [ -f "$target.download.resume" ]; then
      total=$((total + $(stat -c %s "$file") - $(stat -c %s "$target.download")))
    else
      total=$((total + $(stat -c %s "$file")))
    fi
  done < <(find "$1" -type f -not -name '*.chunks' -print0)
  echo "$total"
}

# BYTES as the launcher shows them in English (format_bytes: powers of 1,024, never four digits,
# tenths but for whole values, halves rounded away from zero).
shown_bytes() {
  python3 -c '
import math, sys
value, units, unit = float(sys.argv[1]), ["B", "KB", "MB", "GB", "TB"], 0
while value >= 1000 and unit + 1 < len(units):
    value /= 1024
    unit += 1
tenths = math.floor(value * 10 + 0.5)
if unit > 0 and tenths >= 10000 and unit + 1 < len(units):
    tenths, unit = 10, unit + 1
if unit == 0 or tenths >= 1000 or tenths % 10 == 0:
    print("%.0f %s" % (value if unit == 0 else tenths / 10, units[unit]))
else:
    print("%d.%d %s" % (tenths // 10, tenths % 10, units[unit]))' "$1"
}

# Waits until FILE holds at least BYTES, and prints how much it holds.
wait_partial() { # FILE BYTES
  for _ in $(seq 600); do
    if [ -f "$1" ] && [ "$(stat -c %s "$1")" -ge "$2" ]; then
      stat -c %s "$1"
      return 0
    fi
    sleep 0.05
  done
  fail "$1 did not reach $2 bytes within 30 s"
}

# The next start goes on: one request for the rest of URI (the kept bytes are those in PARTIAL
# now), answered 206 with exactly the bytes the cut run lacked; the run ends with Play and the
# published files, and no partial download anywhere in the installation.
expect_resumed() { # URI PARTIAL BUTTON VERSION SHOT TARGETS
  local uri="$1" partial="$2" button="$3" version="$4" kept size from requests found total
  kept="$(stat -c %s "$partial")"
  size="$(stat -c %s "$site$uri")"
  [ -f "$partial.resume" ] || fail "no resume record beside $partial"
  if [ "$kept" -le 0 ] || [ "$kept" -ge "$size" ]; then fail "$partial holds $kept bytes of $size"; fi
  total="$(shown_bytes "$(remaining_bytes "$site/launcher/releases/$version/files" "$6")")"
  from="$(log_lines)"
  start_launcher
  found="$(wait_button "$button" "$panel" 60)" || fail "the launcher did not offer the run again"
  click "$found"
  [ "$button" != "$INSTALL" ] || answer_dialog '^Kestrune installation$' "$INSTALL"
  # The line counts what this run fetches: the kept bytes move the bar, not the figures.
  find_text label "^[^ ]+ [KMG]?B of $total · .*" 30 >/dev/null ||
    fail "the progress line does not name the $total this run fetches: $(window_texts)"
  wait_button "$PLAY" "$panel" 120 >/dev/null || fail "the run after the cut did not end with Play"
  shot "$5"
  close_launcher
  requests="$(requests_for "$from" "$uri")"
  [ "$(wc -l <<<"$requests")" = 1 ] || fail "the second run asked for $uri more than once:
$requests"
  [[ "$requests" =~ ^"$uri 206 $((size - kept)) \"bytes=$kept-\" \""[^\"]+\"$ ]] ||
    fail "the second run did not ask for exactly the $((size - kept)) bytes after $kept with If-Range: $requests"
  echo "resumed $uri: $kept of $size bytes kept, $(sent "$from" "$uri") fetched by the next run ($requests); the line named $total"
  cmp -s "$scratch/world.pak" "$install_dir/game/$big" || fail "$install_dir/game/$big is not the published file"
  expect_bytes "$install_dir/game/release.txt" "$version
"
  expect_bytes "$install_dir/game/version_local.json" "$(expected_record "$version")"
  found="$(find "$install_dir" -name '*.download' -o -name '*.download.resume')"
  [ -z "$found" ] || fail "partial downloads left after the run: $found"
}

step "installing 1.0.0, the window closed while $big downloads"
publish 1.0.0
make_player
start_launcher
window="$(wait_window '^Kestrune Launcher$' 10)"
button="$(wait_button "$INSTALL" "$panel" 60)" || fail "the launcher never offered Install"
click "$button"
answer_dialog '^Kestrune installation$' "$INSTALL"
wait_partial "$install_dir/game/$big.download" $((1024 * 1024)) >/dev/null
shot 1-closing-half-way
/usr/bin/python3 "$here/close_window.py" "$window"
timeout 10 tail --pid="$launcher_pid" -f /dev/null || fail "the launcher did not end when its window was closed"
wait "$launcher_pid" 2>/dev/null || true
launcher_pid=""
expect_absent "$install_dir/game/$big"
expect_resumed "/launcher/releases/1.0.0/files/$big" "$install_dir/game/$big.download" "$INSTALL" 1.0.0 2-installed \
  "$install_dir/game"

step "updating to the archive release 1.1.0, the launcher killed while the archive downloads"
publish 1.1.0 --archive --keep 2
start_launcher
button="$(wait_button "$UPDATE" "$panel" 60)" || fail "the launcher did not offer the update"
click "$button"
wait_partial "$install_dir/_downloads/Kestrune.zip.download" $((1024 * 1024)) >/dev/null
shot 3-killing-half-way
kill -KILL "$launcher_pid"
wait "$launcher_pid" 2>/dev/null || true
launcher_pid=""
expect_resumed "/launcher/releases/1.1.0/files/Kestrune.zip" "$install_dir/_downloads/Kestrune.zip.download" \
  "$UPDATE" 1.1.0 4-updated "$install_dir/_downloads"
echo "nginx resume: all checks passed; screenshots in $artefacts"
