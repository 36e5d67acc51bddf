#!/usr/bin/env bash
# A 1 GiB download cut at half and run again, for a file of a release and for an archive: the bytes
# the loopback server sends the second run against the bytes the first had not kept. Closing line:
# "resume: R x the missing half (goal <= 1.02)", R the larger of the two.
set -euo pipefail
build="$1"
program="$build/bin/bench_resume"
[ -x "$program" ] || { echo "resume: $program is missing (build with -DKESTRUNE_BUILD_BENCH=ON)" >&2; exit 2; }

work="$(mktemp -d /tmp/resume-bench.XXXXXX)"
trap 'rm -rf "$work"' EXIT
"$program" "$work"
