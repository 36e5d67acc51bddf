# The launcher's own update refused (sourced by end_to_end.test.sh): a release naming a newer Linux
# launcher, whose installer is a stand-in script, to the real launcher, which is built without
# release keys and, on Linux, carries no signature. Nothing but the unsigned manifest's digest would
# vouch for that installer, so the launcher says why in one line, never fetches it, and offers
# Install. A launcher that takes its update: the GoogleTest cases LauncherSelfUpdate.* (release
# keys) and tests/windows/self_update.sh (a signed launcher).

run_launcher_update() {
  local manifest="$site/launcher/version.json" saved="$scratch/version.json.saved" ran="$scratch/installer-ran"
  local installer="$site/launcher/launcher-update/setup"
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
  start_launcher
  wait_button "$INSTALL" "$panel" 60 >/dev/null || fail "the launcher did not go on to offer Install"
  grep -qF "Launcher update ignored: launcher 999.0 is not taken: no release key is built in and the running launcher carries no signature" \
    "$work/launcher.log" || fail "the launcher did not say why it did not take its update"
  if grep -qF "launcher-update/setup" "$work/nginx/access.log"; then fail "the launcher fetched the installer"; fi
  expect_absent "$ran"
  close_launcher
  cp "$saved" "$manifest"
  rm -rf "$(dirname "$installer")"
}
