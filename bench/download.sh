#!/usr/bin/env bash
# Times the install run's download of one file (hashed while it streams, checked against its
# SHA-256 digest, moved into place) against `curl -s -o` fetching the same 1 GiB file over HTTPS
# from one loopback server (`openssl s_server -WWW`), in alternating rounds (7 unless
# KESTRUNE_DOWNLOAD_ROUNDS), each from a synced disk. Closing line: "download: R x curl (goal >= 0.9)",
# R = our throughput / curl's (curl's median time / ours).
set -euo pipefail
build="$1"
program="$build/bin/bench_download"
[ -x "$program" ] || { echo "download: $program is missing (build with -DKESTRUNE_BUILD_BENCH=ON)" >&2; exit 2; }

work="$(mktemp -d /tmp/download-bench.XXXXXX)"
server_pid=""
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

head -c $((1 << 30)) /dev/urandom > "$work/data.bin"
digest="$(sha256sum "$work/data.bin" | cut -d' ' -f1)"
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 1 -subj /CN=127.0.0.1 \
  -addext "subjectAltName=IP:127.0.0.1" -keyout "$work/key.pem" -out "$work/cert.pem" 2>/dev/null

port="$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')"
(cd "$work" && exec openssl s_server -quiet -WWW -accept "127.0.0.1:$port" -cert cert.pem -key key.pem) &
server_pid=$!
url="https://127.0.0.1:$port/data.bin"
for _ in $(seq 50); do curl -s --cacert "$work/cert.pem" -o /dev/null -r 0-0 "$url" && break; sleep 0.1; done

"$program" "$url" "$work/cert.pem" "$work/out.bin" "$digest" "${KESTRUNE_DOWNLOAD_ROUNDS:-7}"
cmp -s "$work/data.bin" "$work/out.bin" || { echo "download: the downloaded file differs" >&2; exit 1; }
