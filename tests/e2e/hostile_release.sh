# A broken release or a hostile site (sourced by end_to_end.test.sh, after faults.sh): archives
# that cannot be extracted, addresses redirected from https to http, a manifest nested 200,000
# levels deep, a manifest that inflates to 68 MiB, and manifests that no run can satisfy. After
# each, the launcher is still running, it shows the failure (a failed check with the installed game
# still offered to play), and the installed game, its record included, is exactly what it was.

# Serves FILE as the manifest, in one rename.
serve_manifest_file() {
  cp "$1" "$site/launcher/version.json.partial"
  mv -f "$site/launcher/version.json.partial" "$site/launcher/version.json"
}

# The archive file of an archive release as published.
release_archive() { find "$site/launcher/releases/$1/files" -name '*.zip' | head -n 1; }

# Gives the manifest of VERSION the digest of its archive as it now is.
redigest_release() {
  python3 - "$site/launcher/releases/$1/version.json" "$(release_archive "$1")" <<'PYTHON'
import hashlib, json, sys
manifest_file, archive = sys.argv[1:3]
manifest = json.load(open(manifest_file, encoding="utf-8"))
for entry in manifest["files"]:
    if entry["path"].lower().endswith(".zip"):
        entry["sha256"] = hashlib.sha256(open(archive, "rb").read()).hexdigest()
json.dump(manifest, open(manifest_file, "w", encoding="utf-8"), indent=2)
PYTHON
}

# The launcher's texts on screen hold TEXT (a grep pattern), waiting for the error box first, and
# the main button is of colour BUTTON (Retry by default; Play when a check fails while the installed
# game is whole, which stays playable).
expect_error_shown() {
  local texts button="${3:-$RETRY}"
  wait_window '^Error$' 120 >/dev/null
  wait_button "$button" "$panel" 20 >/dev/null || fail "no $([ "$button" = "$PLAY" ] && echo Play || echo Retry) button after: $2"
  # The accessibility bus may answer slowly on a loaded machine: read again before giving up.
  for _ in $(seq 20); do
    texts="$(window_texts || true)"
    grep -q -- "$1" <<<"$texts" && break
    sleep 1
  done
  grep -q -- "$1" <<<"$texts" || fail "$2: the window does not show '$1':
$texts"
  kill -0 "$launcher_pid" 2>/dev/null || fail "$2: the launcher ended"
}

# Starts the launcher, clicks Update, and expects the run to fail showing TEXT.
expect_update_fails() {
  local centre
  start_launcher
  centre="$(wait_button "$UPDATE" "$panel" 60)" || fail "$2: no Update button"
  click "$centre"
  expect_error_shown "$1" "$2"
  close_launcher
}

# The peak resident memory of the running launcher, in KiB.
launcher_peak_kib() { sed -n 's/^VmHWM:[[:space:]]*\([0-9]*\) kB$/\1/p' "/proc/$launcher_pid/status"; }

unusable_archives() {
  local kind archive
  step "archive releases that cannot be extracted leave the installed game intact"
  publish_faulty 6.0.0 archive
  serve_release 6.0.0
  expect_one_run_completes 6.0.0
  for kind in not-a-zip cut-short unsafe-member; do
    rm -rf "$work/releases-src/6.1.0" "$site/launcher/releases/6.1.0"
    publish_faulty 6.1.0 archive
    archive="$(release_archive 6.1.0)"
    case "$kind" in
      not-a-zip) head -c 65536 /dev/urandom >"$archive" ;;
      cut-short) head -c -200 "$archive" >"$archive.cut" && mv "$archive.cut" "$archive" ;;
      unsafe-member)
        python3 - "$archive" <<'PYTHON'
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "a") as z:
    z.writestr("../x", "outside")
PYTHON
        ;;
    esac
    redigest_release 6.1.0
    serve_release 6.1.0
    expect_update_fails "Error during update." "an archive that is $kind"
    expect_release "$(default_dir)" 6.0.0
    expect_absent "$(default_dir)/x"
  done
  shot 30-unusable-archive
}

https_to_http() {
  step "release files redirected from https to http are refused"
  publish_faulty 6.2.0 files
  serve_release 6.2.0
  fault_mode downgrade
  expect_update_fails "Refused the redirect from $fault_origin/launcher/releases/6.2.0/files/.* to http://127.0.0.1:" \
    "a file redirected to http"
  fault_mode pass
  grep -q '^plain-http ' "$work/fault-server.log" && fail "the launcher fetched a file over plain http"
  expect_release "$(default_dir)" 6.0.0
}

deep_manifest() {
  step "a manifest of 200,000 nested brackets"
  python3 -c 'import sys; sys.stdout.write("[" * 200000 + "]" * 200000)' >"$scratch/deep.json"
  serve_manifest_file "$scratch/deep.json"
  start_launcher
  expect_error_shown "nests deeper than 300 levels" "a deeply nested manifest" "$PLAY"
  shot 31-deep-manifest
  close_launcher
  expect_release "$(default_dir)" 6.0.0
}

inflated_manifest() {
  local baseline peak
  step "a manifest that inflates to 68 MiB"
  # The same launcher's peak with a real manifest is the measure of what the check may add.
  serve_release 6.0.0
  start_launcher
  wait_button "$PLAY" "$panel" 60 >/dev/null || fail "the installed release is not reported up to date"
  baseline="$(launcher_peak_kib)"
  close_launcher
  # The demo site sends JSON gzip-compressed: about 70 KB on the wire. It compresses the whole
  # file before the first byte, which must stay well within the launcher's 15 s wait for data.
  { head -c 71303168 /dev/zero | tr '\0' ' '; printf '{}'; } >"$scratch/inflated.json"
  serve_manifest_file "$scratch/inflated.json"
  start_launcher
  expect_error_shown "version.json is larger than 64 MiB" "an inflating manifest" "$PLAY"
  peak="$(launcher_peak_kib)"
  close_launcher
  rm -f "$scratch/inflated.json"
  step "peak resident memory: $((baseline / 1024)) MiB with the real manifest, $((peak / 1024)) MiB with the inflating one"
  [ "$peak" -le $((baseline + (64 + 16) * 1024)) ] ||
    fail "the inflating manifest took the launcher from $baseline KiB to $peak KiB"
  expect_release "$(default_dir)" 6.0.0
}

unsatisfiable_manifests() {
  local kind path
  step "manifests that list one file twice, or the version record"
  publish_faulty 6.3.0 files
  for kind in twice record; do
    # Prints the path the added entry names.
    path="$(python3 - "$site/launcher/releases/6.3.0/version.json" "$scratch/unsatisfiable.json" "$kind" <<'PYTHON'
import json, sys
manifest = json.load(open(sys.argv[1], encoding="utf-8"))
entry = dict(manifest["files"][-1])
if sys.argv[3] == "twice":
    entry["sha256"] = "0" * 64
else:
    entry["path"] = "version_local.json"
manifest["files"].append(entry)
json.dump(manifest, open(sys.argv[2], "w", encoding="utf-8"), indent=2)
print(entry["path"])
PYTHON
)"
    serve_manifest_file "$scratch/unsatisfiable.json"
    start_launcher
    if [ "$kind" = twice ]; then
      expect_error_shown "lists the file \"$path\" twice" "a manifest listing a file twice" "$PLAY"
    else
      expect_error_shown "\"$path\", the launcher.s own version record" "a manifest listing the record" "$PLAY"
    fi
    close_launcher
  done
  grep -q '4\.3\.0' "$work/fault-server.log" && fail "a run started for a manifest no run can satisfy"
  expect_release "$(default_dir)" 6.0.0
  shot 32-unsatisfiable-manifest
}

hostile_release() {
  make_player
  start_accessibility
  unusable_archives
  https_to_http
  deep_manifest
  inflated_manifest
  unsatisfiable_manifests
}
