#!/usr/bin/env bash
# Times the status check of a file-by-file release of 2,000 files totalling 2 GiB, all in place
# and in the page cache, with the manifest served by a loopback HTTPS server, against one
# `openssl dgst -sha256` process hashing the same files one after the other. Alternating rounds,
# ratio of the medians. Closing line: "check: R x openssl (goal <= 0.7)".
set -euo pipefail
build="$1"
program="$build/bin/bench_check"
[ -x "$program" ] || { echo "check: $program is missing (build with -DKESTRUNE_BUILD_BENCH=ON)" >&2; exit 2; }

work="$(mktemp -d /tmp/check-bench.XXXXXX)"
trap 'rm -rf "$work"' EXIT
game="$work/install/game"
mkdir -p "$game"

# 32 MiB of random data once; each file is a window of it at its own offset, so digests differ.
python3 - "$game" <<'PY'
import os, sys
folder, count, total = sys.argv[1], 2000, 2 << 30
pool = os.urandom(32 << 20)
for index in range(count):
    size = total // count + (1 if index < total % count else 0)
    offset = index * 15_013 % (len(pool) - size)
    with open(os.path.join(folder, f"file{index:04d}.bin"), "wb") as out:
        out.write(pool[offset:offset + size])
PY
# Written back now, so the disk is idle while we measure; the pages stay cached.
sync "$game"/*
(cd "$game" && openssl dgst -sha256 -r *.bin) >"$work/digests.txt"

"$program" "$work/install" "$work/digests.txt" "${KESTRUNE_CHECK_ROUNDS:-5}"
