# A disk too small for an installation (sourced by end_to_end.test.sh, after faults.sh): the
# installation folder lies on a small tmpfs (harness.sh, mount_small_disk). A file-by-file release
# too big for it whose manifest announces no sizes (made by hand) fills the disk while downloading:
# the error box says that the disk of the installation folder is full. An archive release whose
# members do not fit is refused before the game folder is touched: the box says how much is needed
# and how much is free there. Each time the panel shows the run failed row; the settings file and the
# profile keep their bytes; and the next run, with room again, completes and ends up to date.

# A file-by-file release of 4 MiB, for a 2 MiB disk.
big_pack() { head -c 4194304 /dev/urandom >"$1/pack.bin"; }

# 400 members of 3000 bytes: 1.2 MB as the archive declares them, but a whole 4 KiB page each on
# tmpfs, 1.6 MB. The disk is sized between the two, so a check of the declared sizes lets the
# extraction start and the disk fills during it. The bytes repeat, so the archive itself is small.
many_small_members() {
  python3 - "$1/parts" <<'PYTHON'
import pathlib, sys
parts = pathlib.Path(sys.argv[1])
parts.mkdir(parents=True)
for i in range(1, 401):
    (parts / f"{i:03}.txt").write_text((f"part {i:03} " * 400)[:3000])
PYTHON
}

# Bytes of the release's files (the archive itself, for an archive release), rounded up to pages.
release_pages_bytes() {
  find "$site/launcher/releases/$1/files" -type f -printf '%s\n' | awk '{ total += int(($1 + 4095) / 4096) * 4096 } END { print total }'
}

# Bytes of the files that the release extracts, as their sizes declare them.
declared_bytes() { find "$work/releases-src/$1" -type f -printf '%s\n' | awk '{ total += $1 } END { print total }'; }

# The manifest of VERSION without the members' announced sizes, as a studio writing it by hand would.
strip_sizes() {
  python3 - "$site/launcher/releases/$1/version.json" <<'PYTHON'
import json, sys
path = sys.argv[1]
with open(path, encoding="utf-8") as f:
    manifest = json.load(f)
for entry in manifest.get("files", []):
    entry.pop("size", None)
    entry.pop("unpacked_size", None)
with open(path, "w", encoding="utf-8") as f:
    json.dump(manifest, f, indent=2, ensure_ascii=False)
PYTHON
}

# The player with a settings file naming the small disk as installation folder.
make_player_on_small_disk() {
  make_player
  printf '{\n  "install_dir": "%s",\n  "language": "en"\n}' "$small_disk/Kestrune" >"$(appdata)/launcher_config.json"
  cp "$(appdata)/launcher_config.json" "$scratch/config-before"
  cp "$(appdata)/profile.json" "$scratch/profile-before"
}

expect_settings_and_profile_intact() {
  cmp -s "$scratch/config-before" "$(appdata)/launcher_config.json" || fail "the settings file changed: $(cat "$(appdata)/launcher_config.json")"
  cmp -s "$scratch/profile-before" "$(appdata)/profile.json" || fail "the profile changed: $(cat "$(appdata)/profile.json")"
}

# The run failed row and the error box, read from the window: the status "Error during update.",
# Retry, and a text about the installation folder's disk matching PATTERN (a grep pattern).
expect_disk_text_shown() {
  local shot_name="$1" pattern="$2" texts
  wait_window '^Error$' 120 >/dev/null
  wait_button "$RETRY" "$panel" 10 >/dev/null || fail "the failed run shows no Retry button"
  find_text label "Error during update." 10 >/dev/null || fail "the panel does not show the run failed row: $(window_texts)"
  texts="$(window_texts)"
  grep -q "^label: $pattern\$" <<<"$texts" || fail "the error box does not say \"$pattern\":
$texts"
  shot "$shot_name"
}

disk_fault() { # VERSION KIND FILLER SIZE SHOT PATTERN [strip-sizes]
  local version="$1" kind="$2" filler="$3" size="$4" shot_name="$5" pattern="$6"
  make_player_on_small_disk
  publish_faulty "$version" "$kind" "$filler"
  if [ "${7:-}" = strip-sizes ]; then strip_sizes "$version"; fi
  serve_release "$version"
  [ -n "$size" ] || size="$(compute_size "$version")"
  if ! mount_small_disk "$size"; then
    echo "SKIPPED: $shot_name: this machine lets this user mount no tmpfs, not even in a namespace of its own"
    return 0
  fi
  start_launcher
  start_run
  expect_disk_text_shown "$shot_name" "$pattern"
  close_launcher
  expect_settings_and_profile_intact
  expect_json_objects
  step "room again: the next run completes"
  grow_small_disk
  expect_one_run_completes "$version" "$small_disk/Kestrune"
  expect_settings_and_profile_intact
  unmount_small_disk
}

# The archive and the declared content fit with 64 KiB to spare, but not with the launcher's margin.
compute_size() {
  echo $(($(release_pages_bytes "$1") + $(declared_bytes "$1") + 65536))
}

disk_full() {
  start_accessibility
  local folder="$small_disk/Kestrune"
  step "a full disk while downloading"
  disk_fault 4.0.0 files big_pack 2m 23-disk-full-download \
    "The disk of $folder is full. Free some space, then click Retry." strip-sizes
  step "an archive whose members do not fit: refused before the game folder is touched"
  disk_fault 4.1.0 archive many_small_members "" 24-disk-full-extraction \
    "Not enough space in $folder: [0-9.]* [KM]\?B needed, [0-9.]* [KM]\?B free\."
}
