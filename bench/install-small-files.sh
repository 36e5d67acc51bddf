#!/usr/bin/env bash
# Times the install run of 1,000 files of 16 KiB over HTTPS from a loopback server into an empty
# game folder, against one curl process fetching the same 1,000 addresses from the same server
# (`curl -s --cacert CA -o FILE URL ...`, one connection). Alternating rounds, ratio of the
# medians. Closing line: "install-small-files: R x curl (goal <= 1)".
set -euo pipefail
build="$1"
program="$build/bin/bench_install_small_files"
[ -x "$program" ] || { echo "install-small-files: $program is missing (build with -DKESTRUNE_BUILD_BENCH=ON)" >&2; exit 2; }
"$program" "${KESTRUNE_INSTALL_SMALL_FILES_ROUNDS:-7}"
