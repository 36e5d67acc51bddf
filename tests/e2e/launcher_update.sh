# The launcher updating itself (sourced by end_to_end.test.sh): a release naming a newer Linux
# launcher, whose installer is a stand-in script, makes the real launcher fetch it into its own
# folder, start it with the silent arguments from there and end by itself; started again, still
# the old version, it does not try that launcher again within the day and offers Install.

run_launcher_update() {
  local manifest="$site/launcher/version.json" saved="$scratch/version.json.saved" ran="$scratch/installer-ran"
  local installer="$site/launcher/launcher-update/setup" status=0
  step "a newer launcher named by the release"
  make_player
  cp "$manifest" "$saved"
  mkdir -p "$(dirname "$installer")"
  cat >"$installer" <<EOF
#!/bin/sh
{ pwd; for argument in "\$@"; do printf '%s\n' "\$argument"; done; } >"$ran.partial"
mv "$ran.partial" "$ran"
EOF
  /usr/bin/python3 - "$manifest" "$origin/launcher/launcher-update/setup" "$(sha256sum "$installer" | cut -d' ' -f1)" <<'PY'
import json, sys
path, url, digest = sys.argv[1:]
manifest = json.load(open(path, encoding="utf-8"))
manifest["launcher"] = {"version": "999.0", "linux": {"url": url, "sha256": digest}}
json.dump(manifest, open(path, "w", encoding="utf-8"), indent=2)
PY
  rm -f "$ran"
  : >"$work/launcher.log"
  spawn_launcher
  timeout 90 tail --pid="$launcher_pid" -f /dev/null || fail "the launcher did not end by itself for its update"
  wait "$launcher_pid" || status=$?
  launcher_pid=""
  [ "$status" -eq 0 ] || fail "the launcher ended with status $status for its update"
  timeout 20 bash -c "until [ -f '$ran' ]; do sleep 0.2; done" || fail "the installer did not run"
  expect_bytes "$ran" "$player/local/Kestrune Launcher/update
/S
/RELAUNCH
/D=$launcher_build/bin
"
  grep -qxF "Launcher update to 999.0: started $player/local/Kestrune Launcher/update/launcher-setup" "$work/launcher.log" ||
    fail "the launcher did not say it started its installer"
  [ "$(ls "$player/local/Kestrune Launcher/update")" = launcher-setup ] || fail "the update folder holds other files"

  step "the old launcher back: that version is not tried again within the day"
  rm -f "$ran"
  start_launcher
  wait_button "$INSTALL" "$panel" 60 >/dev/null || fail "the launcher that came back did not offer Install"
  grep -qF "Launcher update ignored: launcher 999.0 was tried recently" "$work/launcher.log" ||
    fail "the launcher that came back did not skip the version it tried"
  expect_absent "$ran"
  close_launcher
  cp "$saved" "$manifest"
  rm -rf "$(dirname "$installer")"
}
