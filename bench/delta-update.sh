#!/usr/bin/env bash
# Times the install run updating a 1 GiB file from its chunks against the install run downloading
# the same new version whole, both through one link of 200 Mbit/s shared by all connections (the
# benchmark's own loopback HTTPS server). The old version is random bytes; the new one changes 1 %
# of them in 20 places and inserts 4 MiB, and is published by kestrune-publish with its chunk index.
# Alternating rounds (3 unless KESTRUNE_DELTA_UPDATE_ROUNDS) after one of each. Closing line:
# "delta-update: R x whole-file download (goal <= 0.15), B % of the bytes", R = the update's median
# time / the whole download's, B = the bytes the update fetched (index and ranges) / the file's size.
set -euo pipefail
build="$1"
program="$build/bin/bench_delta_update" publish="$build/bin/kestrune-publish"
for needed in "$program" "$publish"; do
  [ -x "$needed" ] || { echo "delta-update: $needed is missing (build with -DKESTRUNE_BUILD_BENCH=ON)" >&2; exit 2; }
done

work="$(mktemp -d /tmp/delta-update-bench.XXXXXX)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/build/data"
head -c $((1 << 30)) /dev/urandom >"$work/old.pak"
python3 - "$work/old.pak" "$work/build/data/world.pak" <<'PYTHON'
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
printf 'game\n' >"$work/build/Kestrune.exe"
"$publish" --game-version 2 --base-url https://delta-update.invalid/files/ "$work/build" "$work/release" >/dev/null
rm -rf "$work/build"

"$program" "$work/release" "$work/old.pak" "${KESTRUNE_DELTA_UPDATE_ROUNDS:-3}"
