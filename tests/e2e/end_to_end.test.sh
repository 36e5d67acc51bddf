#!/usr/bin/env bash
# The real launcher under Xvfb against the demo site on loopback: first installation, Play, an
# update, a folder change with a move, uninstalling and installing again, then the faults of a
# download (connection cut, server stall), SIGKILL at random moments of installations, a full disk
# while downloading and while extracting, 50 language changes while a run works, and broken or
# hostile releases (unusable archives, https to http, deep and inflating manifests). After each
# step the game folder, the local version record, the profile, the desktop entry and the settings
# file are compared byte for byte with what that step must leave. Screenshots of each state go to
# BUILD_DIR/e2e-artefacts/.
#
# Arguments: BUILD_DIR SOURCE_DIR. The launcher is built in SOURCE_DIR/build-e2e against the site's
# address and CA (both are build settings). KESTRUNE_E2E_KILLS sets the number of SIGKILL moments (default 30).
# KESTRUNE_E2E_ONLY names the parts to run, by default all of them:
# "scenario cut stall kills disk-full language-storm hostile".
set -euo pipefail
build="$1" source="$(cd "$2" && pwd)"
here="$source/tests/e2e"
tools="$source/tools/demo_site"
# shellcheck source=tests/support/skip_without.sh
source "$source/tests/support/skip_without.sh"
skip_without Xvfb xdotool import openssl python3

artefacts="$build/e2e-artefacts"
launcher_build="$source/build-e2e"
work="$launcher_build/e2e/run"
ca="$launcher_build/e2e/ca"
# A run ended by force may have left its small disk mounted, which rm cannot remove.
umount "$work/small-disk" 2>/dev/null || true
rm -rf "$artefacts" "$work"
mkdir -p "$artefacts" "$work"

# shellcheck source=tests/e2e/harness.sh
source "$here/harness.sh"
trap stop_everything EXIT

# The port is part of the build, so keep the one already built while it is free.
port="$(sed -n 's|^KESTRUNE_SITE_BASE_URL:STRING=https://127.0.0.1:||p' "$launcher_build/CMakeCache.txt" 2>/dev/null || true)"
if [ -z "$port" ] || ! port_is_free "$port"; then port="$(free_port)"; fi
origin="https://127.0.0.1:$port"
"$tools/make-certificates" "$ca"
step "building the launcher for $origin"
cmake -S "$source" -B "$launcher_build" -G Ninja -DKESTRUNE_SITE_BASE_URL="$origin" \
  -DKESTRUNE_CA_FILE="$ca/ca.pem" -DKESTRUNE_BUILD_TESTS=OFF >"$work/configure.log" ||
  fail "configuring the launcher failed (see $work/configure.log)"
cmake --build "$launcher_build" --target kestrune-launcher kestrune-publish kestrune-demo-server \
  kestrune-demo-game kestrune_resources >"$work/build.log" || fail "building the launcher failed (see $work/build.log)"
launcher="$launcher_build/bin/kestrune-launcher"

start_display
start_server
"$tools/make-site" "$site" "$origin" "$launcher_build" >/dev/null
make_player

runs_part() { [[ " ${KESTRUNE_E2E_ONLY:-scenario cut stall kills disk-full language-storm hostile} " == *" $1 "* ]]; }

source "$here/scenario.sh"
source "$here/faults.sh"
source "$here/disk_full.sh"
source "$here/language_storm.sh"
source "$here/hostile_release.sh"
if runs_part scenario; then run_scenario; fi
run_faults
echo "end to end: all checks passed; screenshots in $artefacts"
