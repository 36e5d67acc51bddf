#!/usr/bin/env bash
# Hashing speed of kestrune-publish: a build of 2,000 files / 2 GiB held in the page cache, published
# without copies (--no-copy: hashing and the manifest only), against `openssl dgst -sha256` over the
# same files one after the other. Rounds alternate the two so that a busy machine weighs on both.
# Arguments: BUILD_DIR SOURCE_DIR. Closing line: publish: R x openssl (goal <= 0.6).
set -euo pipefail
build="$1"
tool="$build/bin/kestrune-publish"
[ -x "$tool" ] || cmake --build "$build" --target kestrune-publish >/dev/null

work="$(mktemp -d /tmp/kestrune-publish-bench.XXXXXX)"
trap 'rm -rf "$work"' EXIT

python3 - "$work/game" <<'PY'
import os, sys
game = sys.argv[1]
piece = os.urandom((2 << 30) // 2000 + 1)  # 2,000 pieces make 2 GiB
os.makedirs(os.path.join(game, "data"))
for i in range(2000):
    name = "Kestrune.exe" if i == 0 else os.path.join("data", f"{i:04}.pak")
    with open(os.path.join(game, name), "wb") as f:
        f.write(piece)
PY

WORK="$work" TOOL="$tool" python3 - <<'PY'
import glob, os, shutil, statistics, subprocess, time
work, tool = os.environ["WORK"], os.environ["TOOL"]
game, out = os.path.join(work, "game"), os.path.join(work, "out")
files = sorted(glob.glob(os.path.join(game, "**"), recursive=True))
files = [f for f in files if os.path.isfile(f)]

def publish():
    shutil.rmtree(out, ignore_errors=True)
    subprocess.run([tool, "--no-copy", "--game-version", "1", "--base-url", "https://cdn.example/", game, out],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

def openssl():
    subprocess.run(["openssl", "dgst", "-sha256", *files], check=True, stdout=subprocess.DEVNULL)

def timed(run):
    start = time.perf_counter()
    run()
    return time.perf_counter() - start

for path in files:  # into the page cache
    with open(path, "rb") as f:
        while f.read(1 << 20):
            pass
publish(); openssl()  # warm-up
ours, theirs = [], []
for _ in range(5):
    ours.append(timed(publish))
    theirs.append(timed(openssl))
mine, base = statistics.median(ours), statistics.median(theirs)
print(f"kestrune-publish --no-copy: median {mine:.2f} s; openssl dgst -sha256: median {base:.2f} s "
      f"({len(files)} files, {sum(os.path.getsize(f) for f in files) / (1 << 30):.2f} GiB, {os.cpu_count()} cores, "
      f"load average {os.getloadavg()[0]:.1f})")
print(f"publish: {mine / base:.2f} x openssl (goal <= 0.6)")
PY
