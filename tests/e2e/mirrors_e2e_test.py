"""The real updater against mirrors that fail the way real ones do, one table of cases.

Silent mirrors are listening sockets that never accept: the connection completes in the
kernel and not one byte comes back. Each case says which servers the list names, the faults
of the service (which also serves the files) and of the fallback server, what the run must
end on and the log line that shows why, and how long the run may take (a limit that catches
a hang, not a speed goal).
"""

import json
import socket
import subprocess
import sys
import time
import unittest

import updater_e2e_test as base
from updater_e2e_test import MIRROR_PORT, SERVICE_PORT, Harness, blob, published_path

SERVICE = f"https://localhost:{SERVICE_PORT}"
FALLBACK = f"https://localhost:{MIRROR_PORT}"  # the test build's fallback server
PROBE_DEADLINE = 5


def setUpModule():
    base.setUpModule()


def tearDownModule():
    base.tearDownModule()


class SilentMirrors:
    """count listening sockets on 127.0.0.1 that never accept."""

    def __init__(self, count):
        self.sockets = []
        for _ in range(count):
            listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
            listener.bind(("127.0.0.1", 0))
            listener.listen(8)
            self.sockets.append(listener)

    def urls(self):
        # "https://127.0.0.1:..." sorts before "https://localhost:...": ahead of the good one.
        return [f"https://127.0.0.1:{s.getsockname()[1]}" for s in self.sockets]

    def close(self):
        for listener in self.sockets:
            listener.close()


VERSION_CHECK_FAILS = [{"prefix": "/updater/", "status": 500}]

# name, silent mirrors, whether the service itself is listed, whether the fallback is listed,
# faults of the service, faults of the fallback, the log line the run must write, the log line
# it must not, seconds the run may take.
CASES = [
    # The fallback fails its version checks: only the probe of every server finds the good one.
    ("good_mirror_behind_60_silent_ones", 60, True, False, None, VERSION_CHECK_FAILS,
     "startup result 1", "no update server answered its probe", PROBE_DEADLINE + 30),
    ("every_mirror_silent_the_fallback_serves", 60, False, False, None, None,
     "no update server answered its probe: using the fallback server", None,
     PROBE_DEADLINE + 30),
    # The fallback answers its probe a little later, so the failing service is tried first.
    ("a_mirror_that_fails_every_version_check", 0, True, True, VERSION_CHECK_FAILS,
     [{"prefix": "/", "delay": 0.3, "count": 1}],
     f"the version check failed on {SERVICE}, trying the next server: {FALLBACK}", None, 40),
    # The first answer of one file stops after 64 KiB and stays open: the low-speed limit cuts
    # it and the next attempt brings the file.
    ("a_file_server_that_goes_silent_mid_body", 0, True, True,
     [{"prefix": published_path(blob(0)), "stall": 65536, "count": 1}], None,
     "Timeout was reached", None, 60),
]


class FailingMirrors(Harness):
    def serve_each(self, faults_by_port):
        for port, faults in faults_by_port.items():
            log = self.logs / f"service-{port}.log"
            command = [sys.executable, str(base.SOURCE / "tools/dev-service/serve.py"),
                       "--root", str(self.tree), "--port", str(port),
                       "--cert", str(base.CA / "server.pem"), "--key", str(base.CA / "server.key")]
            if faults:
                scenario = self.root / f"faults-{port}.json"
                scenario.write_text(json.dumps({"faults": faults}))
                command += ["--scenario", str(scenario)]
            with open(log, "w") as output:
                self.services.append(subprocess.Popen(command, stdout=output,
                                                      stderr=subprocess.STDOUT,
                                                      stdin=subprocess.DEVNULL))
            for _ in range(400):
                if "listening on" in log.read_text():
                    break
                time.sleep(0.05)
            else:
                self.fail(f"dev service on {port} did not start")

    def run_case(self, name, silent, service_listed, fallback_listed, service_faults,
                 fallback_faults, expected, unexpected, limit):
        mirrors = SilentMirrors(silent)
        self.addCleanup(mirrors.close)
        servers = mirrors.urls() + ([SERVICE] if service_listed else []) + \
            ([FALLBACK] if fallback_listed else [])
        path = self.tree / "api/v1/update_servers_list.json"
        document = json.loads(path.read_text())
        document["response"]["servers"] = servers
        path.write_text(json.dumps(document))
        self.serve_each({SERVICE_PORT: service_faults, MIRROR_PORT: fallback_faults})

        updater = self.updater_in(self.root / "downloads")
        started = time.monotonic()
        process, env = self.start(updater)
        self.assertEqual(self.finish(process, limit=limit + 30), 0, self.log_text())
        took = time.monotonic() - started
        print(f"{name}: the player started after {took:.1f} s", file=sys.stderr)
        self.assertEqual(self.player_argv(), [b"Brumewell", b"--force-player "])
        for name_, content in self.release.items():
            installed = self.home / ".local/share/Brumewell" / name_
            self.assertEqual(installed.read_bytes(), content, name_)
        log = (self.logs / "updater.log").read_text()
        self.assertIn(expected, log)
        if unexpected:
            self.assertNotIn(unexpected, log)
        self.assertLess(took, limit)

    def test_failing_mirrors(self):
        for case in CASES:
            with self.subTest(case[0]):
                try:
                    self.run_case(*case)
                finally:
                    self.doCleanups()
                    self.tearDown()
                    self.setUp()


if __name__ == "__main__":
    unittest.main()
