#!/usr/bin/env bash
# Times one cross-fade frame of the news panel (blend of two 720 x 420 pictures, shown in the
# image label) on the offscreen platform, best of several runs. Closing line:
# "fade-frame: T ms (goal <= 2)".
set -euo pipefail
build="$1"
program="$build/bin/bench_fade_frame"
[ -x "$program" ] || { echo "fade-frame: $program is missing (build with -DKESTRUNE_BUILD_BENCH=ON)" >&2; exit 2; }

work="$(mktemp -d /tmp/fade-frame-bench.XXXXXX)"
trap 'rm -rf "$work"' EXIT
QT_QPA_PLATFORM=offscreen "$program" --benchmark_repetitions=10 --benchmark_min_time=0.2 \
  --benchmark_out="$work/frame.json" --benchmark_out_format=json >/dev/null

python3 - "$work/frame.json" <<'PY'
import json, sys
runs = [b for b in json.load(open(sys.argv[1]))["benchmarks"] if b.get("run_type") == "iteration"]
print(f"fade-frame: {min(b['real_time'] for b in runs):.2f} ms (goal <= 2)")
PY
