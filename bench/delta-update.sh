#!/usr/bin/env bash
# Times the install run updating a 1 GiB file from its chunks against the install run downloading
# the same new version whole, both through one link of 200 Mbit/s shared by all connections (the
# benchmark's own loopback HTTPS server). The old version is random bytes; the new one changes 1 %
# of them in 20 places and inserts 4 MiB, and is published by kestrune-publish with its chunk index.
# Alternating rounds (3 unless KESTRUNE_DELTA_UPDATE_ROUNDS) after one of each. Closing line:
# "delta-update: R x whole-file download (goal <= 0.15), B % of the bytes", R = the update's median
# time / the whole download's, B = the bytes the update fetched (index and ranges) / the file's size.
#
# Before it, small changes scattered through a pack, for the bytes alone: a 64 MiB pack of random
# bytes with 1 % of it overwritten in 20 places of equal size at random offsets and 1 MiB inserted
# near its start, one update each for KESTRUNE_DELTA_SCATTERED_SEEDS seeds (5 by default). Line:
# "delta-scattered: R x the changed bytes (goal <= 1.5), B % of the pack", R = the mean over the
# seeds of the bytes fetched (index and ranges) / the bytes overwritten and inserted, B = the mean
# of the bytes fetched / the new pack's size.
set -euo pipefail
build="$1" root="${2:-$(cd "$(dirname "$0")/.." && pwd)}"
program="$build/bin/bench_delta_update" publish="$build/bin/kestrune-publish"
for needed in "$program" "$publish"; do
  [ -x "$needed" ] || { echo "delta-update: $needed is missing (build with -DKESTRUNE_BUILD_BENCH=ON)" >&2; exit 2; }
done

work="$(mktemp -d /tmp/delta-update-bench.XXXXXX)"
trap 'rm -rf "$work"' EXIT

publish_release() { # DATA_FILE RELEASE_DIR: the game with DATA_FILE as data/world.pak
  rm -rf "$work/build"
  mkdir -p "$work/build/data"
  printf 'game\n' >"$work/build/Kestrune.exe"
  mv "$1" "$work/build/data/world.pak"
  "$publish" --game-version 2 --base-url https://delta-update.invalid/files/ "$work/build" "$2" >/dev/null
  rm -rf "$work/build"
}

for seed in $(seq "${KESTRUNE_DELTA_SCATTERED_SEEDS:-5}"); do
  changed="$(python3 "$root/tests/support/scattered_edit.py" $((64 << 20)) "$seed" $((seed + 1000)) \
    "$work/scattered-old.pak" "$work/scattered-new.pak")"
  publish_release "$work/scattered-new.pak" "$work/scattered-release"
  sent="$("$program" --bytes "$work/scattered-release" "$work/scattered-old.pak" | sed -n 's/^update bytes: //p')"
  [ -n "$sent" ] || { echo "delta-update: the scattered update of seed $seed gave no figure" >&2; exit 1; }
  read -r changed_bytes pack_bytes <<<"$changed"
  echo "seed $seed: fetched $sent bytes for $changed_bytes changed, pack of $pack_bytes" >&2
  echo "$sent $changed_bytes $pack_bytes" >>"$work/scattered.txt"
  rm -rf "$work/scattered-release" "$work/scattered-old.pak"
done
awk '{ ratio += $1 / $2; share += $1 / $3 } END {
  printf "delta-scattered: %.2f x the changed bytes (goal <= 1.5), %.2f %% of the pack\n", ratio / NR, 100 * share / NR }' \
  "$work/scattered.txt"

head -c $((1 << 30)) /dev/urandom >"$work/old.pak"
python3 - "$work/old.pak" "$work/new.pak" <<'PYTHON'
import os, random, sys
old_path, new_path = sys.argv[1:]
data = bytearray(open(old_path, "rb").read())
places, piece = 20, len(data) // 100 // 20
for place in range(places):
    at = place * len(data) // places + random.randrange(len(data) // places - piece)
    data[at:at + piece] = os.urandom(piece)
at = random.randrange(len(data))
data[at:at] = os.urandom(4 << 20)
open(new_path, "wb").write(data)
PYTHON
publish_release "$work/new.pak" "$work/release"

"$program" "$work/release" "$work/old.pak" "${KESTRUNE_DELTA_UPDATE_ROUNDS:-3}"
