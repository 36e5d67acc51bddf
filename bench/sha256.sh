#!/usr/bin/env bash
# Times calculate_sha256 against `openssl dgst -sha256` on the same 1 GiB file in the page cache,
# best of 5 runs each. Closing line: "sha256: R x openssl (goal >= 0.95)", R = our throughput /
# openssl's (openssl's best time / ours).
set -euo pipefail
build="$1"
program="$build/bin/bench_sha256"
[ -x "$program" ] || { echo "sha256: $program is missing (build with -DKESTRUNE_BUILD_BENCH=ON)" >&2; exit 2; }

work="$(mktemp -d /tmp/sha256-bench.XXXXXX)"
trap 'rm -rf "$work"' EXIT
head -c $((1 << 30)) /dev/urandom > "$work/data.bin"

# Both digests must agree before their times mean anything.
ours="$("$program" "$work/data.bin")"
theirs="$(openssl dgst -sha256 -r "$work/data.bin" | cut -d' ' -f1)"
[ "$ours" = "$theirs" ] || { echo "sha256: digests differ ($ours vs $theirs)" >&2; exit 1; }

hyperfine --style basic --warmup 1 --runs 5 --export-json "$work/times.json" \
  -n openssl "openssl dgst -sha256 '$work/data.bin'" \
  -n calculate_sha256 "'$program' '$work/data.bin'"

python3 - "$work/times.json" <<'PY'
import json, sys
best = {r['command']: min(r['times']) for r in json.load(open(sys.argv[1]))['results']}
print(f"sha256: {best['openssl'] / best['calculate_sha256']:.2f} x openssl (goal >= 0.95)")
PY
