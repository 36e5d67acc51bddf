# shellcheck shell=bash
# Sourced by the benchmark scripts: serves a folder over HTTPS on 127.0.0.1, on a port chosen at run
# time, with a certificate made for the run.
#
#     serve_https_folder NAME FOLDER WORK
#
# writes WORK/cert.pem (the CA file to trust) and WORK/key.pem, starts the server in the background
# and sets `server` (its process id, for the caller to end) and `site_url` ("https://127.0.0.1:PORT").
# NAME (the benchmark's) begins the error line when the server does not start.
serve_https_folder() {
  local name="$1" folder="$2" work="$3"
  openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 \
    -keyout "$work/key.pem" -out "$work/cert.pem" 2>/dev/null
  python3 - "$folder" "$work/cert.pem" "$work/key.pem" "$work/port" <<'PY' &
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
  # shellcheck disable=SC2034 # for the caller
  server=$!
  for _ in $(seq 100); do [ -s "$work/port" ] && break; sleep 0.1; done
  [ -s "$work/port" ] || { echo "$name: the HTTPS server did not start" >&2; return 1; }
  # shellcheck disable=SC2034 # for the caller
  site_url="https://127.0.0.1:$(cat "$work/port")"
}
