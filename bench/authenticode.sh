#!/usr/bin/env bash
# Times authenticode_signer against calculate_sha256 (bench_sha256) on the same signed 256 MiB
# program in the page cache, best of 5 runs each: checking an installer's signature should cost
# little more than the digest the launcher takes of it anyway. Closing line:
# "authenticode: R x calculate_sha256 (goal <= 1.1)", R = our best time / calculate_sha256's.
set -euo pipefail
build="$1"
root="$2"
for program in bench_authenticode bench_sha256; do
  [ -x "$build/bin/$program" ] || { echo "authenticode: $build/bin/$program is missing (build with -DKESTRUNE_BUILD_BENCH=ON)" >&2; exit 2; }
done

work="$(mktemp -d /tmp/authenticode-bench.XXXXXX)"
trap 'rm -rf "$work"' EXIT
# The test fixtures' tiny program and certificates, with an installer's worth of payload after it.
bash "$root/tests/support/make-authenticode-fixtures" "$work/fixtures"
if [ -e "$work/fixtures/missing" ]; then
  echo "authenticode: $(cat "$work/fixtures/missing") is not installed (scripts/setup installs it)" >&2
  exit 2
fi
cp "$work/fixtures/unsigned.exe" "$work/payload.exe"
head -c $((256 << 20)) /dev/urandom >>"$work/payload.exe"
osslsigncode sign -certs "$work/fixtures/a.pem" -key "$work/fixtures/a-key.pem" -h sha256 \
  -in "$work/payload.exe" -out "$work/signed.exe" >/dev/null
size="$("$build/bin/bench_authenticode" "$work/signed.exe")"
[ "$size" = "$(stat -c %s "$work/fixtures/a.der")" ] || { echo "authenticode: wrong signer ($size bytes)" >&2; exit 1; }

hyperfine --style basic --warmup 1 --runs 5 --export-json "$work/times.json" \
  -n calculate_sha256 "'$build/bin/bench_sha256' '$work/signed.exe'" \
  -n authenticode_signer "'$build/bin/bench_authenticode' '$work/signed.exe'"

python3 - "$work/times.json" <<'PY'
import json, sys
best = {r['command']: min(r['times']) for r in json.load(open(sys.argv[1]))['results']}
print(f"authenticode: {best['authenticode_signer'] / best['calculate_sha256']:.2f} x calculate_sha256 (goal <= 1.1)")
PY
