#!/usr/bin/env bash
# Times the verification of a signed 20 MB release manifest against parsing it, in alternating
# rounds (KESTRUNE_MANIFEST_SIGNATURE_ROUNDS, 7 by default). Closing line:
# "manifest-signature: R x parsing the manifest (goal <= 0.5)", R = the median time of the
# verification / that of the parsing.
set -euo pipefail
build="$1"
program="$build/bin/bench_manifest_signature"
[ -x "$program" ] || { echo "manifest-signature: $program is missing (build with -DKESTRUNE_BUILD_BENCH=ON)" >&2; exit 2; }
"$program" "${KESTRUNE_MANIFEST_SIGNATURE_ROUNDS:-7}"
