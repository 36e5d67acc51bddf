#!/usr/bin/env bash
# Peak resident memory added by installing a 4 GiB archive release: downloaded from an HTTPS
# server on 127.0.0.1, verified and extracted by bench_archive_memory. Closing line:
# "archive-memory: N MiB (goal <= 64)". Needs about 14 GiB of free disk while it runs.
set -euo pipefail
# shellcheck source=bench/lib/https_folder.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib/https_folder.sh"
build="$1"
program="$build/bin/bench_archive_memory"
[ -x "$program" ] || { echo "archive-memory: $program is missing (build with -DKESTRUNE_BUILD_BENCH=ON)" >&2; exit 2; }

work="$(mktemp -d "$build/archive-memory-bench.XXXXXX")"
server=""
cleanup() {
  if [ -n "$server" ]; then kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/site"

# The archive: a stored 4 GiB member of zeros (ZIP64: sizes past 4 GiB), 64 MiB of random data,
# and 1 GiB of zeros deflated to almost nothing.
python3 - "$work/site/game.zip" <<'PY'
import os, sys, zipfile
piece = bytes(1 << 20)
with zipfile.ZipFile(sys.argv[1], 'w') as archive:
    with archive.open('zeros.bin', 'w', force_zip64=True) as member:
        for _ in range(4097):
            member.write(piece)
    with archive.open('random.bin', 'w') as member:
        for _ in range(64):
            member.write(os.urandom(1 << 20))
    info = zipfile.ZipInfo('packed/zeros.bin')
    info.compress_type = zipfile.ZIP_DEFLATED
    with archive.open(info, 'w', force_zip64=True) as member:
        for _ in range(1024):
            member.write(piece)
PY
sha256="$(sha256sum "$work/site/game.zip" | cut -d' ' -f1)"

serve_https_folder archive-memory "$work/site" "$work"

mib="$("$program" "$site_url" game.zip "$sha256" "$work/cert.pem" "$work/install")"
echo "archive-memory: $mib MiB (goal <= 64)"
