#!/usr/bin/env bash
# Posts to the UI thread per second while an install run downloads 1 GiB from a loopback HTTPS
# site over six connections, against the pieces a second the transfers deliver. Closing line:
# "progress-posts: N in the busiest second (goal <= 10)". Run `download` beside it: its figure must
# not fall.
set -euo pipefail
build="$1"
program="$build/bin/bench_progress_posts"
[ -x "$program" ] || { echo "progress-posts: $program is missing (build with -DKESTRUNE_BUILD_BENCH=ON)" >&2; exit 2; }
"$program"
