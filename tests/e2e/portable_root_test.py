"""The packages as a user meets them: in minimal Debian roots (scripts/test-roots) holding only
a desktop's libraries, the updater of the tar.gz starts (--version), needs no library outside
glibc, OpenGL, X11 and fontconfig, and one real run under the root's Xvfb against dev-service
mirrors on 127.0.0.1 installs a release and starts its player. Where the root has apt (Debian 12
on), the .deb installs with apt and its updater does the same run. The test CA reaches the
updater only through the root's system store, where the run must find it.

Run by scripts/test-portable, as root (chroot), in a network namespace of its own or alone."""

import hashlib
import os
import shutil
import signal
import subprocess
import sys
import tarfile
import tempfile
import time
import unittest
from pathlib import Path

ENV = os.environ
ROOTS = Path(ENV["BRUMEWELL_TEST_ROOTS"])
TARBALL = Path(ENV["BRUMEWELL_TARBALL"])
DEB = Path(ENV["BRUMEWELL_DEB"])
PUBLISH = Path(ENV["BRUMEWELL_PUBLISH"])
# The product the Linux builds ask for.
PRODUCT = ENV.get("BRUMEWELL_PRODUCT", "player-linux")
SOURCE = Path(ENV["BRUMEWELL_SOURCE_DIR"])
CA = Path(ENV["BRUMEWELL_CA_DIR"])
SERVICE_PORT = int(ENV.get("BRUMEWELL_SERVICE_PORT", "18443"))
MIRROR_PORT = int(ENV.get("BRUMEWELL_MIRROR_PORT", "18444"))
SUITES = ENV.get("BRUMEWELL_TEST_SUITES", "bullseye bookworm trixie").split()
DEB_SUITES = ENV.get("BRUMEWELL_DEB_SUITES", "bookworm trixie").split()

# What the executable may need: glibc, the driver's OpenGL, X11 and fontconfig. Whatever these
# need in turn is the system's business.
ALLOWED_NEEDED = {"libc.so.6", "libm.so.6", "libdl.so.2", "libpthread.so.0",
                  "ld-linux-x86-64.so.2", "libGL.so.1", "libX11.so.6", "libfontconfig.so.1"}
SYSTEM_CA_BUNDLE = "etc/ssl/certs/ca-certificates.crt"
WORK = "tmp/brumewell-test"  # inside the root

# The release's player: records its arguments and the descriptors it holds in the user's
# home. Beyond the standard three (the updater's) the shell itself holds its script and,
# while it redirects ls's output, a copy of its standard output.
PLAYER = b"""#!/bin/sh
out="$HOME/player-ran"
ls -l /proc/$$/fd/ >"$out.fds"
printf '%s\\n' "$@" >"$out.args"
mv "$out.args" "$out"
"""


def in_root(root, command, **kwargs):
    """Runs command chrooted into root, with /proc mounted in a mount namespace of its own
    (the program reads /proc/self/exe), so that nothing stays mounted afterwards."""
    script = 'mount -t proc proc "$0/proc" && exec chroot "$0" "$@"'
    return ["unshare", "--mount", "--propagation", "private", "sh", "-c", script, str(root)] + \
        command


def ldd_entries(root, path):
    """(name, resolved path or None) for each library ldd lists in the root."""
    output = subprocess.run(in_root(root, ["ldd", path]), check=True, capture_output=True,
                            text=True).stdout
    entries = []
    for line in output.splitlines():
        parts = line.split()
        if not parts or parts[0].startswith("linux-vdso"):
            continue
        if "=>" in parts:
            target = parts[parts.index("=>") + 1]
            entries.append((parts[0], None if target == "not" else target))
        else:
            entries.append((os.path.basename(parts[0]), parts[0]))
    return entries


class RootCase(unittest.TestCase):
    """One root: a scratch folder in it, the test CA in its store, its Xvfb, the mirrors."""

    suite = None

    def setUp(self):
        self.root = ROOTS / self.suite
        self.work = self.root / WORK
        shutil.rmtree(self.work, ignore_errors=True)
        self.home = self.work / "home"
        (self.home / "Desktop").mkdir(parents=True)
        self.host = Path(tempfile.mkdtemp(prefix="brumewell-root-"))
        self.addCleanup(shutil.rmtree, self.host, ignore_errors=True)
        self.addCleanup(shutil.rmtree, self.work, ignore_errors=True)
        self.processes = []
        self.trust_test_ca()
        self.display = self.start_display()

    def tearDown(self):
        for process in reversed(self.processes):
            if process.poll() is None:
                process.send_signal(signal.SIGTERM)
                try:
                    process.wait(10)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait(10)

    def trust_test_ca(self):
        """Adds the test CA to the root's system bundle, as an administrator would add a
        company's own, and puts the bundle back afterwards."""
        bundle = self.root / SYSTEM_CA_BUNDLE
        original = bundle.read_bytes()
        bundle.write_bytes(original + b"\n" + (CA / "ca.pem").read_bytes())
        self.addCleanup(bundle.write_bytes, original)

    def start_display(self):
        read, write = os.pipe()
        process = subprocess.Popen(
            in_root(self.root, ["Xvfb", "-displayfd", str(write), "-screen", "0", "1280x1024x24",
                                "-nolisten", "tcp", "-noreset"]),
            pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.processes.append(process)
        os.close(write)
        number = b""
        while not number.endswith(b"\n"):
            chunk = os.read(read, 16)
            if not chunk:
                self.fail(f"Xvfb did not start in {self.suite}")
            number += chunk
        os.close(read)
        return ":" + number.decode().strip()

    def publish_and_serve(self):
        self.release = {"lib/Brumewell": PLAYER, "lib/BrumewellClient": b"updater",
                        "data/blob.bin": hashlib.sha256(self.suite.encode()).digest() * 40000}
        release = self.host / "release"
        for name, content in self.release.items():
            (release / name).parent.mkdir(parents=True, exist_ok=True)
            (release / name).write_bytes(content)
        (release / "lib/Brumewell").chmod(0o755)
        tree = self.host / "tree"
        subprocess.run([str(PUBLISH), "--release", str(release), "--out", str(tree),
                        "--branch", "release", "--product", PRODUCT,
                        "--files-url", f"https://localhost:{SERVICE_PORT}",
                        "--server", f"https://localhost:{SERVICE_PORT}",
                        "--server", f"https://localhost:{MIRROR_PORT}",
                        "--signing-key", str(CA / "signing-key.pem")],
                       check=True, stdout=subprocess.DEVNULL)
        for port in (SERVICE_PORT, MIRROR_PORT):
            log = self.host / f"service-{port}.log"
            with open(log, "w") as output:
                self.processes.append(subprocess.Popen(
                    [sys.executable, str(SOURCE / "tools/dev-service/serve.py"), "--root",
                     str(tree), "--port", str(port), "--cert", str(CA / "server.pem"), "--key",
                     str(CA / "server.key")],
                    stdout=output, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL))
            for _ in range(400):
                if "listening on" in log.read_text():
                    break
                time.sleep(0.05)
            else:
                self.fail(f"dev service on {port} did not start")

    def unpack_tarball(self):
        with tarfile.open(TARBALL) as archive:
            archive.extractall(self.work / "download")
        (folder,) = (self.work / "download").iterdir()
        self.assertEqual(sorted(p.name for p in folder.iterdir()),
                         ["BrumewellClient", "THIRD-PARTY"])
        return "/" + str((folder / "BrumewellClient").relative_to(self.root))

    def run_updater(self, executable):
        """One first run of the updater in the root: it installs the release into the user's
        folder and starts the player, which leaves its arguments behind."""
        self.publish_and_serve()
        environment = ["env", "-i", "PATH=/usr/bin:/bin", f"HOME=/{WORK}/home",
                       f"DISPLAY={self.display}"]
        # Its output goes to files, which the player then holds under their names.
        with open(self.work / "updater.out", "wb") as out, \
                open(self.work / "updater.err", "wb") as err:
            updater = subprocess.run(in_root(self.root, environment + [executable]),
                                     stdin=subprocess.DEVNULL, stdout=out, stderr=err,
                                     timeout=300)
        details = (self.work / "updater.err").read_text(errors="replace")[-3000:]
        self.assertEqual(updater.returncode, 0, details)
        installed = self.home / ".local/share/Brumewell"
        for name, content in self.release.items():
            self.assertEqual((installed / name).read_bytes(), content, name)
        ran = self.home / "player-ran"
        for _ in range(200):
            if ran.exists():
                break
            time.sleep(0.05)
        self.assertTrue(ran.exists(), f"the player did not start; {details}")
        self.assertIn("--force-player", ran.read_text())
        # Only the standard handles (and the shell's own script) reach the player.
        script = "/" + str((installed / "lib/Brumewell").relative_to(self.root))
        held = {}
        for line in (self.home / "player-ran.fds").read_text().splitlines():
            if " -> " in line:
                fd, target = line.split(" -> ", 1)
                held[int(fd.split()[-1])] = target
        # The output files were opened outside the root: their names are this machine's.
        own = {script, "/dev/null", f"/{WORK}/home/player-ran.fds",
               str(self.work / "updater.out"), str(self.work / "updater.err")}
        self.assertEqual({fd: target for fd, target in held.items() if target not in own}, {},
                         "descriptors inherited from the updater")

    def test_tarball_starts_and_needs_only_desktop_libraries(self):
        executable = self.unpack_tarball()
        version = subprocess.run(in_root(self.root, [executable, "--version"]),
                                 capture_output=True, timeout=60)
        self.assertEqual(version.returncode, 0, version.stderr)
        needed = subprocess.run(["readelf", "-d", str(self.root / executable.lstrip("/"))],
                                check=True, capture_output=True, text=True).stdout
        direct = {line[line.index("[") + 1:line.rindex("]")]
                  for line in needed.splitlines() if "(NEEDED)" in line}
        self.assertLessEqual(direct, ALLOWED_NEEDED)
        entries = ldd_entries(self.root, executable)
        self.assertEqual([name for name, path in entries if path is None], [])
        allowed = set(ALLOWED_NEEDED)
        for name, path in entries:
            if name in ALLOWED_NEEDED:
                allowed |= {dependency for dependency, _ in ldd_entries(self.root, path)}
        self.assertEqual({name for name, _ in entries} - allowed, set())
        print(f"\n{self.suite}: ldd lists {' '.join(name for name, _ in entries)}",
              file=sys.stderr)

    def test_tarball_installs_a_release_and_starts_the_player(self):
        self.run_updater(self.unpack_tarball())

    def test_deb_installs_and_runs(self):
        if self.suite not in DEB_SUITES:
            self.skipTest(f"the package is for Debian 12 on, not {self.suite}")
        shutil.copy2(DEB, self.work / DEB.name)
        install = subprocess.run(in_root(self.root, ["apt-get", "install", "-y", "-q",
                                                     f"/{WORK}/{DEB.name}"]),
                                 capture_output=True, text=True, timeout=300)
        self.addCleanup(subprocess.run, in_root(self.root, ["dpkg", "--purge", "brumewell"]),
                        capture_output=True)
        self.assertEqual(install.returncode, 0, install.stdout + install.stderr)
        files = (self.root / "var/lib/dpkg/info/brumewell.list").read_text().split()
        for path in ("/usr/share/applications/brumewell.desktop",
                     "/usr/share/icons/hicolor/48x48/apps/brumewell.png",
                     "/usr/share/doc/brumewell/THIRD-PARTY"):
            self.assertIn(path, files)
        self.run_updater("/usr/lib/brumewell/BrumewellClient")


def load_tests(loader, tests, pattern):
    suite = unittest.TestSuite()
    for name in SUITES:
        case = type(f"Debian_{name}", (RootCase,), {"suite": name})
        suite.addTests(loader.loadTestsFromTestCase(case))
    return suite


if __name__ == "__main__":
    unittest.main()
