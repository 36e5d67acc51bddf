#!/usr/bin/python3
"""An HTTPS file server on loopback that misbehaves on request, for the end-to-end fault runs.

usage: fault_server.py ROOT CERTIFICATE KEY MODE_FILE PORT_FILE

Serves the files under ROOT. Before each response it reads MODE_FILE, one word:
  pass   the whole file
  cut    the headers with the full length, half of the body, then the connection is closed
  stall  half of the body, then nothing more for 120 s (past the launcher's read time-out)
  slow   the whole file in 64 KiB pieces, 0.2 s apart, so an installation takes seconds
  drip   256 bytes every 0.5 s for as long as MODE_FILE says drip, then the rest at once: a run
         that works until the test lets it finish, without ever reaching the read time-out
  downgrade  a redirect (302) to the same path on a plain http server of this script, which
         serves the same files and logs each request it gets as "plain-http GET ..."
Writes the port it listens on to PORT_FILE. Paths that leave ROOT are refused."""

import http.server
import os
import ssl
import sys
import threading
import time
from pathlib import Path


def main():
    if len(sys.argv) != 6:
        sys.exit(__doc__)
    root = Path(sys.argv[1]).resolve()
    certificate, key, mode_file, port_file = sys.argv[2:6]

    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"
        plain = False

        def do_GET(self):
            target = (root / self.path.split("?", 1)[0].lstrip("/")).resolve()
            if root not in target.parents or not target.is_file():
                self.send_error(404)
                return
            body = target.read_bytes()
            mode = "pass" if self.plain else Path(mode_file).read_text().strip()
            if mode == "downgrade":
                self.send_response(302)
                self.send_header("Location", "http://127.0.0.1:%d%s" % (plain_server.server_address[1], self.path))
                self.send_header("Content-Length", "0")
                self.end_headers()
                return
            self.send_response(200)
            self.send_header("Content-Type", "application/octet-stream")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            half = len(body) // 2
            if mode == "cut":
                self.wfile.write(body[:half])
                self.wfile.flush()
                self.close_connection = True
                self.connection.shutdown(2)
            elif mode == "stall":
                self.wfile.write(body[:half])
                self.wfile.flush()
                time.sleep(120)
                self.close_connection = True
            elif mode == "slow":
                for start in range(0, len(body), 65536):
                    self.wfile.write(body[start:start + 65536])
                    self.wfile.flush()
                    time.sleep(0.2)
            elif mode == "drip":
                sent = 0
                while sent < len(body) and Path(mode_file).read_text().strip() == "drip":
                    self.wfile.write(body[sent:sent + 256])
                    self.wfile.flush()
                    sent += 256
                    time.sleep(0.5)
                self.wfile.write(body[sent:])
            else:
                self.wfile.write(body)

        def log_message(self, format, *args):
            mode = "plain-http" if self.plain else Path(mode_file).read_text().strip()
            sys.stderr.write("%s %s\n" % (mode, format % args))

    class PlainHandler(Handler):
        plain = True

    plain_server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), PlainHandler)
    plain_server.daemon_threads = True
    threading.Thread(target=plain_server.serve_forever, daemon=True).start()

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(certificate, key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    with open(port_file + ".partial", "w") as out:
        out.write(str(server.server_address[1]))
    os.replace(port_file + ".partial", port_file)
    server.serve_forever()


if __name__ == "__main__":
    main()
