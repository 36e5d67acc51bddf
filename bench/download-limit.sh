#!/usr/bin/env bash
# The download speed cap over six connections (two whole files and range requests) from a loopback
# HTTPS server, capped at 8 MiB/s for 30 s (KESTRUNE_DOWNLOAD_LIMIT_SECONDS): the rate of every 10 s
# window against the cap. Closing line: "download-limit: LOW-HIGH x cap over every 10 s window
# (goal 0.95 to 1.02)". The uncapped figure is the `download` benchmark's, which runs through the
# same budget with no cap set.
set -euo pipefail
build="$1"
program="$build/bin/bench_download_limit"
[ -x "$program" ] || { echo "download-limit: $program is missing (build with -DKESTRUNE_BUILD_BENCH=ON)" >&2; exit 2; }
exec "$program" "${KESTRUNE_DOWNLOAD_LIMIT_SECONDS:-30}"
