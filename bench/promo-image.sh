#!/usr/bin/env bash
# Times our news picture pipeline (decode, trim, fit, composite) on a 1920 x 1080 JPEG to the
# panel's 720 x 420 against Pillow doing the same steps on the same file, best of several runs
# each. Closing line: "promo-image: R x pillow (goal <= 1.0)", R = our time / Pillow's.
set -euo pipefail
build="$1"
source_dir="$2"
program="$build/bin/bench_promo_image"
[ -x "$program" ] || { echo "promo-image: $program is missing (build with -DKESTRUNE_BUILD_BENCH=ON)" >&2; exit 2; }
python=python3
python3 -c 'import PIL' 2>/dev/null || python=/usr/bin/python3

work="$(mktemp -d /tmp/promo-image-bench.XXXXXX)"
trap 'rm -rf "$work"' EXIT

# A photo-like picture: smooth gradients with fine noise, saved as a typical web JPEG.
"$python" - "$work/photo.jpg" <<'PY'
import sys
from PIL import Image
size = (1920, 1080)
gradient = Image.linear_gradient("L").resize(size)
noise = Image.effect_noise(size, 40)
mandel = Image.effect_mandelbrot(size, (-2.2, -1.2, 1.0, 1.2), 60)
Image.merge("RGB", (gradient, noise, mandel)).save(sys.argv[1], quality=88)
PY

"$program" "$work/photo.jpg" --benchmark_repetitions=10 --benchmark_min_time=0.2 \
  --benchmark_format=json --benchmark_out="$work/ours.json" --benchmark_out_format=json >/dev/null
pillow="$("$python" "$source_dir/tests/news/pillow_promo.py" time "$work/photo.jpg" 720 420 30)"

"$python" - "$work/ours.json" "$pillow" <<'PY'
import json, sys
runs = [b for b in json.load(open(sys.argv[1]))["benchmarks"] if b.get("run_type") == "iteration"]
ours = min(b["real_time"] for b in runs) / 1000.0  # milliseconds to seconds
pillow = float(sys.argv[2])
print(f"ours {ours * 1000:.2f} ms, pillow {pillow * 1000:.2f} ms")
print(f"promo-image: {ours / pillow:.2f} x pillow (goal <= 1.0)")
PY
