#!/usr/bin/env bash
# A large game file updated from its chunks through nginx, as a player's launcher updates it: release
# 1.0.0 holds a 64 MiB data file and is installed by the real launcher under Xvfb; in release 1.1.0,
# 1 % of that file changed in 20 places at random offsets and 1 MiB was inserted near its start. The
# same update, from the same installation, three times:
#   - through nginx with the rules of docs/hosting.md: the bytes nginx sent for the file and its chunk
#     index ($body_bytes_sent) stay within 1.5 x the bytes that changed, all of them as ranges;
#   - through an nginx that ignores ranges (max_ranges 0): the launcher says it fetches the file whole
#     and gets it, keeping the whole body nginx sent for the first range: the file is sent once;
#   - slowed down (limit_rate), stopped by SIGKILL once the first range has arrived, and run again:
#     the second run fetches only what the first had not.
# Each ends with the published file byte for byte. Screenshots go to BUILD_DIR/nginx-chunk-update-artefacts/.
#
# Arguments: BUILD_DIR SOURCE_DIR. The launcher is built in SOURCE_DIR/build-e2e (tests/e2e/harness.sh).
set -euo pipefail
build="$1" source="$(cd "$2" && pwd)"
# shellcheck source=tests/e2e/harness.sh
source "$source/tests/e2e/harness.sh" nginx-chunk-update-artefacts nginx-chunks
skip_without curl

big=data/world.pak
old_data="$scratch/world-1.0.0.pak" new_data="$scratch/world-1.1.0.pak"
# Fixed seeds: the chunks, and so the bytes fetched, are the same in every run. Each changed place
# costs its own bytes plus a few chunks around it (8 KiB on average, cut points falling in step
# again after a change): 1.29-1.34 x the changed bytes in all, the index included, over the five
# seeds of bench/delta-update.sh.
changed="$(python3 "$source/tests/support/scattered_edit.py" $((64 << 20)) 20261217 11 "$old_data" "$new_data")"
changed="${changed%% *}" # the bytes overwritten and inserted

start_display
start_session_bus
start_server

# The test's own additions to nginx's configuration: a log of each request's body bytes and the
# range it asked for, and the rules that each step below sets for release 1.1.0's files.
nginx_folder="$work/nginx" bytes_log="$work/nginx/bytes.log"
awk -v http="    log_format bytes '\$uri \$status \$body_bytes_sent \"\$http_range\"';
    access_log $bytes_log bytes;" -v server="        include $nginx_folder/release-rules.conf;" \
  '{ print } /^ *access_log / { print http } /kestrune-site\.conf;/ { print server }' \
  "$nginx_folder/nginx.conf" >"$scratch/nginx.conf"
[ "$(grep -c -e 'access_log .*bytes;' -e 'release-rules.conf;' "$scratch/nginx.conf")" = 2 ] ||
  fail "could not add the test's rules to $nginx_folder/nginx.conf"
mv "$scratch/nginx.conf" "$nginx_folder/nginx.conf"

serve_with() { # NAME [DIRECTIVE...]: the directives apply to release 1.1.0's files from now on
  local name="$1"
  shift
  {
    echo "location = /rules-in-force { return 200 '$name'; }"
    [ $# -eq 0 ] || echo "location ^~ /launcher/releases/1.1.0/files/ { $* }"
  } >"$nginx_folder/release-rules.conf"
  nginx -p "$nginx_folder" -c "$nginx_folder/nginx.conf" -e "$nginx_folder/error.log" -s reload ||
    fail "nginx did not reload: $(tail -n 5 "$nginx_folder/error.log")"
  for _ in $(seq 100); do
    [ "$(curl -sS --cacert "$ca/ca.pem" "$origin/rules-in-force" 2>/dev/null)" = "$name" ] && return 0
    sleep 0.1
  done
  fail "nginx did not take the rules '$name': $(tail -n 5 "$nginx_folder/error.log")"
}
serve_with plain

game="$work/game-build"
publish() { # VERSION DATA
  rm -rf "$game"
  mkdir -p "$game/data"
  cp "$launcher_build/demo_game/Kestrune.exe" "$game/"
  cp "$2" "$game/$big"
  "$launcher_build/bin/kestrune-publish" --game-version "$1" --base-url "$origin" --into "$site" "$game" \
    >>"$work/publish.log" 2>&1 || fail "publishing $1 failed: $(cat "$work/publish.log")"
}

installed="$player/local/Kestrune/game"
file_uri="/launcher/releases/1.1.0/files/$big"
published="$site$file_uri"

log_lines() { wc -l <"$1"; }
# Body bytes nginx sent for URI in the lines of the bytes log after line FROM.
sent() { awk -v from="$1" -v uri="$2" 'NR > from && $1 == uri { sum += $3 } END { print sum + 0 }' "$bytes_log"; }
# Of those, the bytes of the range answers that came whole.
whole_ranges() {
  awk -v from="$1" -v uri="$2" 'NR > from && $1 == uri && $2 == 206 && match($4, /^"bytes=[0-9]+-[0-9]+"$/) {
      split(substr($4, 8, length($4) - 8), ends, "-")
      if ($3 == ends[2] - ends[1] + 1) sum += $3
    } END { print sum + 0 }' "$bytes_log"
}
percent() { awk -v share="$1" -v whole="$2" 'BEGIN { printf "%.2f", 100 * share / whole }'; }

start_update() {
  start_launcher
  local button
  button="$(wait_button "$UPDATE" "$panel" 60)" || fail "the launcher did not offer the update"
  click "$button"
}

finish_update() { # SHOT
  wait_button "$PLAY" "$panel" 120 >/dev/null || fail "the update did not end with Play"
  shot "$1"
  close_launcher
  cmp -s "$published" "$installed/$big" || fail "$installed/$big is not the published file"
  expect_bytes "$installed/version_local.json" "$(expected_record 1.1.0)"
  expect_absent "$installed/$big.download"
}

# The player's folders as the installation of 1.0.0 left them.
restore_player() {
  rm -rf "$player"
  cp -a "$work/player-1.0.0" "$player"
}

step "installing release 1.0.0"
publish 1.0.0 "$old_data"
make_player
install_by_clicks
shot 1-installed
close_launcher
cmp -s "$old_data" "$installed/$big" || fail "$installed/$big is not release 1.0.0's"
cp -a "$player" "$work/player-1.0.0"
publish 1.1.0 "$new_data"
size="$(stat -c %s "$published")"
[ -f "$published.chunks" ] || fail "kestrune-publish wrote no chunk index beside $big"

step "updating to 1.1.0 from chunks"
from="$(log_lines "$bytes_log")" said="$(log_lines "$work/launcher.log")"
start_update
finish_update 2-updated-from-chunks
fell_back="$(tail -n +"$((said + 1))" "$work/launcher.log" | grep "^Fetching $big whole" || true)"
[ -z "$fell_back" ] || fail "the launcher did not update $big from chunks: $fell_back"
update_bytes="$(sent "$from" "$file_uri")" index_bytes="$(sent "$from" "$file_uri.chunks")"
[ "$(whole_ranges "$from" "$file_uri")" = "$update_bytes" ] ||
  fail "not every request for $big was a range answered whole: $(awk -v from="$from" 'NR > from' "$bytes_log")"
[ $(((update_bytes + index_bytes) * 2)) -le $((changed * 3)) ] ||
  fail "the update of $big cost $update_bytes bytes and $index_bytes for its index, more than 1.5 x the $changed bytes that changed"
echo "updated $big from chunks: $update_bytes bytes of ranges and $index_bytes of index for $changed changed bytes ($(awk -v cost=$((update_bytes + index_bytes)) -v changed="$changed" 'BEGIN { printf "%.2f", cost / changed }') x) in a file of $size ($(percent $((update_bytes + index_bytes)) "$size") %)"

step "the same update through an nginx that ignores ranges"
restore_player
serve_with no-ranges "max_ranges 0;"
from="$(log_lines "$bytes_log")" said="$(log_lines "$work/launcher.log")"
start_update
finish_update 3-updated-without-ranges
tail -n +"$((said + 1))" "$work/launcher.log" | grep -q "^Fetching $big whole: " ||
  fail "the launcher did not say that it fetched $big whole"
whole_bytes="$(sent "$from" "$file_uri")" requests="$(awk -v from="$from" -v uri="$file_uri" 'NR > from && $1 == uri' "$bytes_log" | wc -l)"
[ "$whole_bytes" -le "$size" ] || fail "nginx sent $whole_bytes bytes of $big, more than its $size"
[ "$requests" = 1 ] || fail "the launcher asked for $big $requests times, not once: $(awk -v from="$from" 'NR > from' "$bytes_log")"
echo "without ranges: $whole_bytes bytes sent for $big, in one answer"

step "the same update stopped once the first range has arrived, then run again"
restore_player
# Slow enough that the ranges asked after the first take over a second each.
serve_with slow "limit_rate 128k;"
from="$(log_lines "$bytes_log")"
start_update
# The first range is asked alone; the stop comes as soon as its bytes stand in the temporary file.
first=""
for _ in $(seq 300); do
  first="$(awk -v from="$from" -v uri="$file_uri" 'NR > from && $1 == uri && $2 == 206 { print $4; exit }' "$bytes_log")"
  [ -z "$first" ] || break
  sleep 0.1
done
[[ "$first" =~ ^\"bytes=([0-9]+)-([0-9]+)\"$ ]] || fail "no range of $big arrived within 30 s: $first"
at="${BASH_REMATCH[1]}" length=$((BASH_REMATCH[2] - BASH_REMATCH[1] + 1))
for _ in $(seq 100); do
  if cmp -s -i "$at:$at" -n "$length" "$published" "$installed/$big.download" 2>/dev/null; then break; fi
  sleep 0.05
done
kill -KILL "$launcher_pid"
wait "$launcher_pid" 2>/dev/null || true
launcher_pid=""
sleep 0.5 # nginx logs the answers cut short
[ -f "$installed/$big.download" ] || fail "the update ended before it was stopped"
cmp -s "$old_data" "$installed/$big" || fail "the stopped update changed $installed/$big"
kept="$(whole_ranges "$from" "$file_uri")" first_bytes="$(sent "$from" "$file_uri")"
serve_with plain
from="$(log_lines "$bytes_log")"
start_update
finish_update 4-updated-after-a-stop
second_bytes="$(sent "$from" "$file_uri")"
# What the first run received whole is not asked for again (a chunk lost in a write buffer at most).
[ "$second_bytes" -le $((update_bytes - kept + 256 * 1024)) ] ||
  fail "the second run fetched $second_bytes bytes of $big; the update costs $update_bytes and the first run had received $kept"
[ "$second_bytes" -lt "$size" ] || fail "the second run fetched $second_bytes bytes of $big, as much as the whole file"
echo "stopped and resumed: $first_bytes bytes before the stop ($kept in whole ranges), $second_bytes after"
echo "nginx chunk update: all checks passed; screenshots in $artefacts"
