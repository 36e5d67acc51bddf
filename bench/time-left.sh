#!/usr/bin/env bash
# The time left the launcher shows while a loopback HTTPS site sends a file at a steady rate, at
# 10 %, 50 % and 90 % of it, against the time that was really left; then with the rate halved
# half-way, how long the shown time takes to come within 10 % of the real one again. Closing line:
# "time-left: E % off at most, back within 10 % after S s (goal <= 10 % and <= 5 s)".
set -euo pipefail
build="$1"
program="$build/bin/bench_time_left"
[ -x "$program" ] || { echo "time-left: $program is missing (build with -DKESTRUNE_BUILD_BENCH=ON)" >&2; exit 2; }
"$program"
