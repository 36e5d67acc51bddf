#!/usr/bin/env bash
# Times cut_file (content-defined chunks and their SHA-256, without the whole file's digest) against
# calculate_sha256 on the same 1 GiB random file in the page cache, in alternating rounds
# (KESTRUNE_CHUNK_CUT_ROUNDS, 7 by default). Closing line: "chunk-cut: R x calculate_sha256 (goal <= 1.2)",
# R = the median time of cut_file / that of calculate_sha256.
set -euo pipefail
build="$1"
program="$build/bin/bench_chunk_cut"
[ -x "$program" ] || { echo "chunk-cut: $program is missing (build with -DKESTRUNE_BUILD_BENCH=ON)" >&2; exit 2; }

work="$(mktemp -d /tmp/chunk-cut-bench.XXXXXX)"
trap 'rm -rf "$work"' EXIT
head -c $((1 << 30)) /dev/urandom > "$work/data.bin"
cat "$work/data.bin" > /dev/null  # into the page cache

"$program" "$work/data.bin" "${KESTRUNE_CHUNK_CUT_ROUNDS:-7}"
