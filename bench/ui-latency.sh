#!/usr/bin/env bash
# The longest time the window's event loop does not answer while the news panel loads a picture
# from a loopback HTTPS host that answers after 8 s, against the same probe on an idle loop.
# Closing line: "ui-latency: N ms (goal <= 50)".
set -euo pipefail
build="$1"
program="$build/bin/bench_ui_latency"
[ -x "$program" ] || { echo "ui-latency: $program is missing (build with -DKESTRUNE_BUILD_BENCH=ON)" >&2; exit 2; }
QT_QPA_PLATFORM=offscreen "$program"
