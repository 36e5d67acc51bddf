#!/usr/bin/env bash
# Times the install run of 1,000 files of 16 KiB over HTTPS from a loopback server whose every
# response waits 25 ms before its first byte (KESTRUNE_INSTALL_LATENCY_MS), against
# `curl --parallel --parallel-max 6` fetching the same 1,000 addresses, with one sequential curl
# process timed beside them for scale. Alternating rounds, ratio of the medians. Closing line:
# "install-latency: R x curl --parallel (goal <= 1)".
set -euo pipefail
build="$1"
program="$build/bin/bench_install_latency"
[ -x "$program" ] || { echo "install-latency: $program is missing (build with -DKESTRUNE_BUILD_BENCH=ON)" >&2; exit 2; }
"$program" "${KESTRUNE_INSTALL_LATENCY_ROUNDS:-5}" "${KESTRUNE_INSTALL_LATENCY_MS:-25}"
