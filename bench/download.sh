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

python3 - "$work" "$url" "$program" "$digest" "${KESTRUNE_DOWNLOAD_ROUNDS:-7}" <<'PY'
import os, resource, statistics, subprocess, sys, time
work, url, program, digest, rounds = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4], int(sys.argv[5])
out = os.path.join(work, "out.bin")
sides = {
    "curl": ["curl", "-s", "--cacert", os.path.join(work, "cert.pem"), "-o", out, url],
    "download": [program, url, os.path.join(work, "cert.pem"), out, digest],
}

def timed(command):
    """Wall and CPU seconds of one run, from no output file and no dirty pages left by the run before."""
    if os.path.exists(out):
        os.remove(out)
    subprocess.run(["sync"], check=True)
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.perf_counter()
    subprocess.run(command, check=True)
    wall = time.perf_counter() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    return wall, (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)

for command in sides.values():
    timed(command)  # warm-up: page cache, server
walls = {name: [] for name in sides}
cpus = {name: [] for name in sides}
for round_number in range(1, rounds + 1):
    order = list(sides) if round_number % 2 else list(reversed(sides))  # alternate who goes first
    for name in order:
        wall, cpu = timed(sides[name])
        walls[name].append(wall)
        cpus[name].append(cpu)
    print(f"round {round_number}: curl {walls['curl'][-1]:.3f} s, download {walls['download'][-1]:.3f} s")
for name in sides:
    print(f"{name}: median {statistics.median(walls[name]):.3f} s (best {min(walls[name]):.3f}, "
          f"worst {max(walls[name]):.3f}), median CPU {statistics.median(cpus[name]):.3f} s")
ratio = statistics.median(walls["curl"]) / statistics.median(walls["download"])
print(f"download: {ratio:.2f} x curl (goal >= 0.9)")
PY
cmp -s "$work/data.bin" "$work/out.bin" || { echo "download: the downloaded file differs" >&2; exit 1; }
