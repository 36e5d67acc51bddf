#!/usr/bin/env bash
# The real launcher under Xvfb against the demo site on loopback: first installation, Play, an
# update, a folder change with a move, uninstalling and installing again, Play with the site down,
# a release naming a newer launcher (the launcher starts its installer and ends by itself), then the faults of a download (connection cut, server stall), SIGKILL at random moments of
# installations, a full disk while downloading and an archive too big for the disk, 50 language changes while a
# run works, and broken or hostile releases (unusable archives, https to http, deep and inflating
# manifests). After each step the game folder, the local version record, the profile, the desktop
# entry and the settings file are compared byte for byte with what that step must leave. Screenshots of each state go to
# BUILD_DIR/e2e-artefacts/.
#
# Arguments: BUILD_DIR SOURCE_DIR. The launcher is built in SOURCE_DIR/build-e2e against the site's
# address and CA (both are build settings). KESTRUNE_E2E_KILLS sets the number of SIGKILL moments (default 30).
# KESTRUNE_E2E_ONLY names the parts to run, by default all of them:
# "scenario offline launcher-update cut stall kills disk-full language-storm hostile".
set -euo pipefail
build="$1" source="$(cd "$2" && pwd)"
# shellcheck source=tests/e2e/harness.sh
source "$source/tests/e2e/harness.sh" e2e-artefacts run

start_display
start_session_bus
start_server
"$tools/make-site" "$site" "$origin" "$launcher_build" >/dev/null
make_player

runs_part() { [[ " ${KESTRUNE_E2E_ONLY:-scenario offline launcher-update cut stall kills disk-full language-storm hostile} " == *" $1 "* ]]; }

source "$here/scenario.sh"
source "$here/faults.sh"
source "$here/disk_full.sh"
source "$here/language_storm.sh"
source "$here/hostile_release.sh"
source "$here/offline.sh"
source "$here/launcher_update.sh"
if runs_part scenario; then run_scenario; fi
if runs_part offline; then run_offline; fi
if runs_part launcher-update; then run_launcher_update; fi
run_faults
echo "end to end: all checks passed; screenshots in $artefacts"
