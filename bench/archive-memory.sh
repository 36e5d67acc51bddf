#!/usr/bin/env bash
# Peak resident memory added by installing a 4 GiB archive release: downloaded from an HTTPS
# server on 127.0.0.1, verified and extracted by bench_archive_memory. Closing line:
# "archive-memory: N MiB (goal <= 64)". Needs about 14 GiB of free disk while it runs.
set -euo pipefail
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

openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 \
  -keyout "$work/key.pem" -out "$work/cert.pem" 2>/dev/null
python3 - "$work/site" "$work/cert.pem" "$work/key.pem" "$work/port" <<'PY' &
import functools, http.server, ssl, sys
site, cert, key, port_file = sys.argv[1:]
class Quiet(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass
handler = functools.partial(Quiet, directory=site)
server = http.server.ThreadingHTTPServer(('127.0.0.1', 0), handler)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(cert, key)
server.socket = context.wrap_socket(server.socket, server_side=True)
open(port_file, 'w').write(str(server.server_address[1]))
server.serve_forever()
PY
server=$!
for _ in $(seq 100); do [ -s "$work/port" ] && break; sleep 0.1; done
[ -s "$work/port" ] || { echo "archive-memory: the HTTPS server did not start" >&2; exit 1; }

mib="$("$program" "https://127.0.0.1:$(cat "$work/port")" game.zip "$sha256" "$work/cert.pem" "$work/install")"
echo "archive-memory: $mib MiB (goal <= 64)"
