"""The Windows HTTP client's trust, under Wine (in the prefix scripts/test-windows prepared):
the system's root store is read, a server whose authority is in no store is refused, and an
OpenSSL configuration planted where the library would look for one changes nothing."""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

ENV = os.environ
PROBE = Path(ENV["BRUMEWELL_TLS_PROBE"])
ADD_ROOT = Path(ENV["BRUMEWELL_ADD_ROOT"])
SOURCE = Path(ENV["BRUMEWELL_SOURCE_DIR"])
BUILD_CA = Path(ENV["BRUMEWELL_CA_DIR"])  # the build's extra authority
PEER_FAILED_VERIFICATION = 60

# Leaves no protocol version and no cipher: read, it ends every handshake.
FAILING_CONFIGURATION = """openssl_conf = openssl_init
[openssl_init]
ssl_conf = ssl_section
[ssl_section]
system_default = system_default_section
[system_default_section]
MaxProtocol = SSLv3
CipherString = eNULL
Ciphersuites =
"""


class SystemTrust(unittest.TestCase):
    def setUp(self):
        self.root = Path(tempfile.mkdtemp(prefix="brumewell-wine-trust-"))
        (self.root / "tree/files").mkdir(parents=True)
        (self.root / "tree/files/a.txt").write_text("hello")
        self.services = []

    def tearDown(self):
        for service in self.services:
            service.terminate()
            service.wait(10)
        shutil.rmtree(self.root, ignore_errors=True)

    def new_authority(self, name):
        """A fresh authority and a localhost certificate from it, known to no store."""
        folder = self.root / name
        subprocess.run([str(SOURCE / "scripts/make-test-ca"), str(folder)], check=True)
        return folder

    def serve(self, authority):
        """A dev service with the authority's server certificate; its URL."""
        service = subprocess.Popen(
            [sys.executable, str(SOURCE / "tools/dev-service/serve.py"), "--root",
             str(self.root / "tree"), "--port", "0", "--cert", str(authority / "server.pem"),
             "--key", str(authority / "server.key")],
            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL, text=True)
        self.services.append(service)
        for line in service.stdout:
            found = re.search(r"listening on (\d+)", line)
            if found:
                return f"https://localhost:{found.group(1)}/files/a.txt"
        self.fail("the dev service did not start")

    def probe(self, url, env=None):
        """The probe's exit code and output."""
        result = subprocess.run(["wine", str(PROBE), url], capture_output=True, text=True,
                                env=env or ENV, cwd=self.root, timeout=120)
        return result.returncode, result.stdout + result.stderr

    def test_root_store_is_trusted_and_nothing_else(self):
        authority = self.new_authority("company-ca")
        url = self.serve(authority)
        code, output = self.probe(url)
        self.assertEqual(code, 1, output)
        self.assertIn(f"curl result {PEER_FAILED_VERIFICATION},", output)

        der = self.root / "company-ca.der"
        subprocess.run(["openssl", "x509", "-in", str(authority / "ca.pem"), "-outform", "der",
                        "-out", str(der)], check=True)
        subprocess.run(["wine", str(ADD_ROOT), str(der)], check=True, cwd=self.root,
                       timeout=120)
        code, output = self.probe(url)
        self.assertEqual(code, 0, output)

        # Another authority, in no store, stays refused.
        code, output = self.probe(self.serve(self.new_authority("stranger-ca")))
        self.assertEqual(code, 1, output)
        self.assertIn(f"curl result {PEER_FAILED_VERIFICATION},", output)

    def test_planted_openssl_configuration_changes_nothing(self):
        listed = subprocess.run(["wine", str(PROBE), "--openssldir"], capture_output=True,
                                text=True, check=True, cwd=self.root, timeout=120).stdout
        folder = re.search(r'OPENSSLDIR: "([^"]*)"', listed).group(1)
        # A folder without a drive lies on the current drive, here Z:, the host's root: the
        # folder any user could create on a Windows machine's C:.
        self.assertRegex(folder, r"^/", "OpenSSL's folder is expected without a drive")
        planted = Path(folder) / "openssl.cnf"
        made = not planted.parent.exists()
        self.assertFalse(planted.exists(), f"{planted} is there already")
        planted.parent.mkdir(parents=True, exist_ok=True)
        try:
            planted.write_text(FAILING_CONFIGURATION)
            # OPENSSL_CONF, the other name OpenSSL would take it from.
            env = dict(ENV, OPENSSL_CONF="Z:" + str(planted).replace("/", "\\"))
            code, output = self.probe(self.serve(BUILD_CA), env)
            self.assertEqual(code, 0, output)
        finally:
            planted.unlink(missing_ok=True)
            if made:
                shutil.rmtree(planted.parent, ignore_errors=True)


if __name__ == "__main__":
    unittest.main()
