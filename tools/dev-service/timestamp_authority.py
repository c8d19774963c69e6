#!/usr/bin/env python3
"""A throw-away RFC 3161 timestamp authority over plain HTTP, for testing signatures with a
timestamp. It makes its own authority and signer in FOLDER (ca.pem is the one to trust) and
answers every timestamp query with "openssl ts -reply".

Usage: timestamp_authority.py FOLDER

Prints "listening on N" (N the port on 127.0.0.1) once it accepts queries, one line per
query, and stops on SIGTERM or SIGINT.
"""

import http.server
import signal
import subprocess
import sys
import tempfile
from pathlib import Path

CONFIG = """\
[ tsa ]
default_tsa = tsa_config
[ tsa_config ]
serial = {folder}/serial
crypto_device = builtin
signer_cert = {folder}/tsa.pem
certs = {folder}/ca.pem
signer_key = {folder}/tsa.key
signer_digest = sha256
default_policy = 1.3.6.1.4.1.99999.1
digests = sha1, sha256, sha384, sha512
accuracy = secs:1
ordering = yes
tsa_name = no
ess_cert_id_chain = no
ess_cert_id_alg = sha256
"""


def make_authority(folder):
    run = lambda *command: subprocess.run(command, cwd=folder, check=True,
                                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    run("openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
        "/CN=Throw-away Timestamp CA", "-keyout", "ca.key", "-out", "ca.pem", "-addext",
        "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign")
    run("openssl", "req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=Throw-away Timestamps",
        "-keyout", "tsa.key", "-out", "tsa.csr")
    (folder / "tsa.ext").write_text("basicConstraints=CA:FALSE\n"
                                    "keyUsage=critical,digitalSignature\n"
                                    "extendedKeyUsage=critical,timeStamping\n")
    run("openssl", "x509", "-req", "-in", "tsa.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
        "-CAcreateserial", "-days", "2", "-extfile", "tsa.ext", "-out", "tsa.pem")
    (folder / "serial").write_text("01\n")
    (folder / "tsa.cnf").write_text(CONFIG.format(folder=folder))


class Handler(http.server.BaseHTTPRequestHandler):
    folder = None

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        query = self.rfile.read(length)
        with tempfile.TemporaryDirectory() as scratch:
            request = Path(scratch) / "query.tsq"
            reply = Path(scratch) / "reply.tsr"
            request.write_bytes(query)
            result = subprocess.run(["openssl", "ts", "-reply", "-config",
                                     str(self.folder / "tsa.cnf"), "-queryfile", str(request),
                                     "-out", str(reply)], stdout=subprocess.DEVNULL,
                                    stderr=subprocess.DEVNULL)
            body = reply.read_bytes() if result.returncode == 0 and reply.exists() else b""
        self.send_response(200 if body else 400)
        self.send_header("Content-Type", "application/timestamp-reply")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)
        print(f"POST {self.path} {200 if body else 400}", flush=True)

    def log_message(self, *arguments):
        pass


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    folder = Path(sys.argv[1]).resolve()
    folder.mkdir(parents=True, exist_ok=True)
    make_authority(folder)
    Handler.folder = folder
    server = http.server.HTTPServer(("127.0.0.1", 0), Handler)
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    print(f"listening on {server.server_address[1]}", flush=True)
    try:
        server.serve_forever()
    except (KeyboardInterrupt, SystemExit):
        pass


if __name__ == "__main__":
    main()
