#!/usr/bin/env bash
# Times the archive installation's reading check and extraction (check_zip_extracts, then
# safe_extract_zip, each on several threads) against `unzip -q -o` on one archive of 5,000 members
# and 1 GiB, each run into a fresh folder on the same disk. A third argument, a CPU list such as
# 0,1, confines both to those processors (bench/extract-two-cores.sh). Closing line:
# "extract: R x unzip (goal <= 0.25)" on 8 processors or more, goal <= 0.6 on fewer,
# R = our mean time / unzip's mean time.
set -euo pipefail
build="$1"
cpus="${3:-}"
name=extract
pin=""
if [ -n "$cpus" ]; then
  name="extract-two-cores"
  pin="taskset -c $cpus "
fi
cores="$($pin nproc)"
program="$build/bin/bench_extract"
[ -x "$program" ] || { echo "extract: $program is missing (build with -DKESTRUNE_BUILD_BENCH=ON)" >&2; exit 2; }

work="$(mktemp -d "$build/extract-bench.XXXXXX")"
trap 'rm -rf "$work"' EXIT

# 5,000 members of about 210 KiB, 1 GiB in all, deflated: pieces of text-like data that
# compress about as much as game data does, in 50 folders.
python3 - "$work/fixture.zip" <<'PY'
import random, sys, zipfile
random.seed(7)
words = [bytes(random.choice(b'abcdefghijklmnopqrstuvwxyz') for _ in range(random.randint(2, 9))) for _ in range(4000)]
pool = b' '.join(random.choice(words) for _ in range(1_400_000))
total, count = 1 << 30, 5000
size = total // count
with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED, compresslevel=6) as archive:
    for i in range(count):
        start = random.randrange(0, len(pool) - size)
        archive.writestr(f'data/{i % 50:02d}/file{i:04d}.bin', pool[start:start + size])
PY

hyperfine --style basic --warmup 1 --runs 5 --prepare "rm -rf '$work/out'" --export-json "$work/times.json" \
  -n unzip "${pin}unzip -q -o '$work/fixture.zip' -d '$work/out'" \
  -n check_and_extract "${pin}'$program' '$work/fixture.zip' '$work/out'"

python3 - "$work/times.json" "$name" "$cores" <<'PY'
import json, sys
results = {r['command']: r['mean'] for r in json.load(open(sys.argv[1]))['results']}
goal = 0.25 if int(sys.argv[3]) >= 8 else 0.6
print(f"{sys.argv[2]}: {results['check_and_extract'] / results['unzip']:.2f} x unzip on {sys.argv[3]} processors (goal <= {goal})")
PY
