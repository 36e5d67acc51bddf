#!/usr/bin/env python3
"""An RFC 3161 timestamp server on 127.0.0.1 for the signing test: every POST is a timestamp query,
answered by `openssl ts -reply` with the test CA's timestamp authority (make-signing-certificates).
Prints its port on the first line, then serves until it is ended.

Arguments: PKI_FOLDER WORK_FOLDER (for its configuration, serial number and queries)."""

import http.server
import os
import subprocess
import sys

pki, work = (os.path.abspath(folder) for folder in sys.argv[1:3])
config = os.path.join(work, "tsa.cnf")
with open(os.path.join(work, "tsa-serial"), "w") as serial:
    serial.write("01\n")
with open(config, "w") as out:
    out.write(f"""[ tsa ]
default_tsa = test_tsa
[ test_tsa ]
serial = {work}/tsa-serial
crypto_device = builtin
signer_cert = {pki}/tsa.pem
signer_key = {pki}/tsa-key.pem
certs = {pki}/ca.pem
signer_digest = sha256
default_policy = 1.2.3.4.1
other_policies = 1.2.3.4.2
digests = sha256, sha384, sha512
accuracy = secs:1
ordering = no
tsa_name = no
ess_cert_id_chain = no
ess_cert_id_alg = sha256
""")


class Responder(http.server.BaseHTTPRequestHandler):
    def do_POST(self):
        query = os.path.join(work, "query.tsq")
        with open(query, "wb") as out:
            out.write(self.rfile.read(int(self.headers.get("Content-Length", 0))))
        reply = subprocess.run(["openssl", "ts", "-reply", "-config", config, "-queryfile", query,
                                "-out", "/dev/stdout"], capture_output=True)
        if reply.returncode != 0:
            sys.stderr.write(reply.stderr.decode(errors="replace"))
            self.send_error(500, "openssl ts could not answer")
            return
        self.send_response(200)
        self.send_header("Content-Type", "application/timestamp-reply")
        self.send_header("Content-Length", str(len(reply.stdout)))
        self.end_headers()
        self.wfile.write(reply.stdout)


server = http.server.HTTPServer(("127.0.0.1", 0), Responder)
print(server.server_address[1], flush=True)
server.serve_forever()
