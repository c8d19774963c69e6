"""BrumewellClient.exe under Wine and Xvfb against dev-service mirrors on 127.0.0.1: a first
run installs into %APPDATA%\\Brumewell, makes Brumewell.lnk on the desktop and starts the
stand-in player with the updater's arguments plus "--force-player "; a second run fetches
nothing and starts it again. The mirrors' authority is trusted only through the Windows root
store (the build's extra one is not theirs), and a logging.dll planted beside the downloaded
updater is never loaded. A portable folder installs beside the updater, consent "Yes" starts
the elevated --firewall copy, arguments with quotes, a trailing backslash and characters of no
code page reach the player as typed, and a service that is down ends on the error screen,
whose "Exit" ends the process with 0. Runs inside the Wine prefix, home and display that
scripts/test-windows prepared (WINEPREFIX, HOME, DISPLAY)."""

import getpass
import hashlib
import os
import random
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest
from pathlib import Path

ENV = os.environ
CLIENT = Path(ENV["BRUMEWELL_CLIENT"])
PUBLISH = Path(ENV.get("BRUMEWELL_PUBLISH", ""))
# The product the Windows build asks for: the release is published as that product.
PRODUCT = ENV.get("BRUMEWELL_PRODUCT", "player-win")
STUB_PLAYER = Path(ENV["BRUMEWELL_STUB_PLAYER"])
LOGGING_LIB = Path(ENV["BRUMEWELL_LOGGING_LIB"])
PLANTED_LIB = Path(ENV["BRUMEWELL_PLANTED_LIB"])
ADD_ROOT = Path(ENV["BRUMEWELL_ADD_ROOT"])
SOURCE = Path(ENV["BRUMEWELL_SOURCE_DIR"])
SERVICE_PORT = int(ENV.get("BRUMEWELL_SERVICE_PORT", "18443"))
MIRROR_PORT = int(ENV.get("BRUMEWELL_MIRROR_PORT", "18444"))
SCREENSHOT = ENV.get("BRUMEWELL_SCREENSHOT")  # where to keep a picture of the update screen
PREFIX = Path(ENV["WINEPREFIX"])
W, H = 860, 545
BRANCH = "b\u00eata"
CONSENT_YES = (200, 362, 220, 55)  # the firewall consent screen's "Yes" button
CONSENT_NO = (440, 362, 220, 55)
ERROR_EXIT = (320, 362, 220, 55)  # the error screen's "Exit" button
# What the elevated --firewall copy logs under Wine, whose firewall keeps no exception.
FIREWALL_COPY_LINE = "Could not enable firewall application exception"
X_TIMEOUT = 60  # seconds for one X client call: a hung call fails the test, never stalls it


def code_page_name(name):
    """Where a listed name lands: its UTF-8 bytes read in the ANSI code page (Wine's is 1252;
    the five bytes 1252 leaves free stand for the control characters of their value)."""
    return "".join(chr(b) if b in (0x81, 0x8D, 0x8F, 0x90, 0x9D) else bytes([b]).decode("cp1252")
                   for b in name.encode())


def windows_path(path):
    """The Wine name of a host path (drive Z: is the host's root)."""
    return "Z:" + str(path).replace("/", "\\")


class WindowsRun(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        # An authority of the mirrors' own, in the prefix's root store and nowhere else: the
        # updater must read the store to reach them.
        cls.authority = Path(tempfile.mkdtemp(prefix="brumewell-wine-ca-"))
        subprocess.run([str(SOURCE / "scripts/make-test-ca"), str(cls.authority)], check=True)
        der = cls.authority / "ca.der"
        subprocess.run(["openssl", "x509", "-in", str(cls.authority / "ca.pem"), "-outform",
                        "der", "-out", str(der)], check=True)
        subprocess.run(["wine", str(ADD_ROOT), str(der)], check=True, timeout=120,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        # The logging library as a system-wide one: a downloaded updater takes none from
        # beside itself.
        cls.system_logging = PREFIX / "drive_c/windows/system32/logging.dll"
        shutil.copy2(LOGGING_LIB, cls.system_logging)

    @classmethod
    def tearDownClass(cls):
        cls.system_logging.unlink(missing_ok=True)
        shutil.rmtree(cls.authority, ignore_errors=True)

    def setUp(self):
        self.assertTrue(PUBLISH.is_file(), f"no publishing tool at '{PUBLISH}': the Windows run "
                                           "needs the Linux build's brumewell-publish")
        self.assertTrue(ENV.get("DISPLAY"), "no DISPLAY: scripts/test-windows starts Xvfb")
        self.root = Path(tempfile.mkdtemp(prefix="brumewell-wine-e2e-"))
        self.tree = self.root / "tree"
        self.logs = self.root / "logs"
        self.logs.mkdir(parents=True)
        self.services = []
        user = getpass.getuser()
        self.profile = PREFIX / "drive_c/users" / user
        self.install = self.profile / "AppData/Roaming/Brumewell"
        self.desktop = self.profile / "Desktop"
        shutil.rmtree(self.install, ignore_errors=True)
        (self.desktop / "Brumewell.lnk").unlink(missing_ok=True)
        self.release = self.make_release()

    def tearDown(self):
        for service in self.services:
            service.send_signal(signal.SIGTERM)
            service.wait(10)
        shutil.rmtree(self.root, ignore_errors=True)

    def make_release(self):
        # The release's own updater is the shortcut's target.
        files = {"lib/Brumewell.exe": STUB_PLAYER.read_bytes(), "lib/BrumewellClient.exe": b"updater",
                 "lib/logging.dll": LOGGING_LIB.read_bytes(),
                 "config/user.ini": b"[a]\nb=1\n",
                 # Listed as UTF-8; lands under the code page's reading of those bytes.
                 "data/\u0430\u0442\u043b\u0430\u0441.bin": b"atlas"}
        # Bytes that do not compress, so the throttled transfer shows its progress; the last one
        # compresses, so the executable fetches and decompresses its compressed copy.
        for i in range(5):
            files[f"data/set{i % 2}/blob{i}.bin"] = random.Random(i).randbytes(384000)
        files["data/set1/blob5.bin"] = hashlib.sha256(b"5").digest() * 12000
        release = self.root / "release"
        for name, content in files.items():
            (release / name).parent.mkdir(parents=True, exist_ok=True)
            (release / name).write_bytes(content)
        subprocess.run([str(PUBLISH), "--release", str(release), "--out", str(self.tree),
                        "--product", PRODUCT, "--branch", BRANCH, "--files-url", f"https://localhost:{SERVICE_PORT}",
                        "--server", f"https://localhost:{SERVICE_PORT}",
                        "--server", f"https://localhost:{MIRROR_PORT}",
                        "--may-be-modified", "config/*.ini",
                        # The build's throw-away key, which the Windows build compiles in too.
                        "--signing-key", str(SOURCE / "build/test-ca/signing-key.pem")],
                       check=True, stdout=subprocess.DEVNULL)
        return files

    def serve(self, faults):
        scenario = self.root / "faults.json"
        scenario.write_text(faults)
        for port in (SERVICE_PORT, MIRROR_PORT):
            log = self.logs / f"service-{port}.log"
            command = [sys.executable, str(SOURCE / "tools/dev-service/serve.py"), "--root",
                       str(self.tree), "--port", str(port), "--cert",
                       str(self.authority / "server.pem"), "--key",
                       str(self.authority / "server.key"), "--scenario", str(scenario)]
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

    def window(self):
        ids = subprocess.run(["xdotool", "search", "--name", "Brumewell Updater"],
                             capture_output=True, text=True, timeout=X_TIMEOUT).stdout.split()
        return ids[0] if ids else None

    def grab(self):
        """The window's pixels as RGB rows when it has its full size, else None."""
        wid = self.window()
        if not wid:
            return None
        result = subprocess.run(["import", "-silent", "-window", wid, "-depth", "8", "rgb:-"],
                                capture_output=True, timeout=X_TIMEOUT)
        return result.stdout if len(result.stdout) == W * H * 3 else None

    @staticmethod
    def outlined(raw, button):
        """A flat button's one-pixel outline, just outside its fill."""
        def bright(x, y):
            i = (y * W + x) * 3
            return min(raw[i:i + 3]) > 200
        x, y, w, h = button
        top = sum(bright(i, y) for i in range(x + 10, x + w - 10))
        bottom = sum(bright(i, y + h) for i in range(x + 10, x + w - 10))
        return top > (w - 20) * 0.9 and bottom > (w - 20) * 0.9

    @classmethod
    def shows_consent(cls, raw):
        return cls.outlined(raw, CONSENT_YES) and cls.outlined(raw, CONSENT_NO)

    @classmethod
    def shows_error(cls, raw):
        return cls.outlined(raw, ERROR_EXIT) and not cls.outlined(raw, CONSENT_NO)

    def click(self, button):
        x, y, w, h = button
        subprocess.run(["xdotool", "mousemove", "--window", self.window(), str(x + w // 2),
                        str(y + h // 2), "click", "1"], check=True, timeout=X_TIMEOUT)

    @staticmethod
    def shows_progress(raw):
        def bright(x, y):
            i = (y * W + x) * 3
            return min(raw[i:i + 3]) > 200
        percent = any(bright(x, y) for x in range(380, 480) for y in range(377, 397))
        size_line = any(bright(x, y) for x in range(300, 560) for y in range(467, 487))
        return percent and size_line

    def player_records(self, limit=600):
        """The stand-in player's records: its folder, raw command line, then argv."""
        path = self.root / "player-argv"
        for _ in range(max(limit, 1)):
            if path.exists():
                return path.read_bytes().split(b"\0")[:-1]
            time.sleep(0.05)
        return None

    def player_argv(self):
        records = self.player_records()
        return records[2:] if records else None

    def start(self, folder, *arguments):
        env = dict(ENV, BRUMEWELL_LOG_DIR=windows_path(self.logs),
                   BRUMEWELL_STUB_ARGV_FILE=windows_path(self.root / "player-argv"),
                   BRUMEWELL_PLANTED_MARKER=windows_path(self.root / "planted-marker"))
        return subprocess.Popen(["wine", str(folder / "BrumewellClient.exe"), *arguments],
                                env=env, cwd=folder, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)

    def answer_consent(self, process, button, until=None):
        """Clicks `button` once the consent screen shows, then watches the frames. Answers
        (taken, frame): taken is False when the screen still shows 20 s after the click (the
        click never arrived); frame is the first later frame for which `until` holds."""
        clicked = None
        end = time.monotonic() + 120
        while time.monotonic() < end and process.poll() is None:
            raw = self.grab()
            if raw and self.shows_consent(raw):
                if clicked is None:
                    self.click(button)
                    clicked = time.monotonic()
                elif time.monotonic() - clicked > 20:
                    return False, None
            elif raw and clicked is not None and (until is None or until(raw)):
                return True, raw
            time.sleep(0.2)
        self.assertIsNotNone(clicked, "the firewall consent screen did not appear:\n" +
                             self.log_text())
        return True, None

    def start_and_answer(self, folder, arguments, button, until=None):
        """Starts the updater in folder and answers its consent screen; answers the process and
        the frame of answer_consent. Under Wine a window now and then gets no pointer input at
        all (the updater idles on the consent screen, the pointer over the button; see
        tests/e2e/CMakeLists.txt): such a start is ended and made again, up to three times."""
        for _ in range(3):
            process = self.start(folder, *arguments)
            taken, frame = self.answer_consent(process, button, until)
            if taken:
                return process, frame
            process.kill()
            process.wait()
        self.fail("three starts in a row took no click on the consent screen")

    def finish(self, process, limit=120):
        try:
            return process.wait(limit)
        except subprocess.TimeoutExpired:
            process.kill()
            self.fail("the updater did not end:\n" + self.log_text())

    def log_text(self):
        log = self.logs / "updater.log"
        return log.read_text(errors="replace")[-3000:] if log.exists() else "(no log)"

    def test_first_run_installs_shortcuts_and_starts_the_player(self):
        self.serve('{"faults": [{"prefix": "/files/", "throttle": 150000}]}')
        download = self.root / "download"
        download.mkdir()
        shutil.copy2(CLIENT, download / "BrumewellClient.exe")
        # A logging.dll left beside it, as a web page could: neither this run nor its elevated
        # --firewall copy may load it (loaded, it writes the marker).
        shutil.copy2(PLANTED_LIB, download / "logging.dll")
        marker = self.root / "planted-marker"
        # Wine's firewall answers that nothing is allowed: the consent screen comes first, and
        # "Yes" starts the elevated --firewall copy through the shell's "runas".
        process, progress = self.start_and_answer(download, [f"--branch={BRANCH}"], CONSENT_YES,
                                                  until=self.shows_progress)
        if progress and SCREENSHOT:
            subprocess.run(["convert", "-size", f"{W}x{H}", "-depth", "8", "rgb:-", SCREENSHOT],
                           input=progress, check=True, timeout=X_TIMEOUT)
        self.assertEqual(self.finish(process), 0, self.log_text())
        self.assertIsNotNone(progress, "no frame showed the spinner and the size line")

        for name, content in self.release.items():
            self.assertEqual((self.install / code_page_name(name)).read_bytes(), content, name)
        self.assertTrue((self.desktop / "Brumewell.lnk").is_file())
        argv = self.player_argv()
        self.assertIsNotNone(argv, "the player was not started:\n" + self.log_text())
        self.assertIn("][", self.log_text(), "the system's logging library was not used")
        # The updater's title came from the library while it ran; the elevated copy, which
        # takes no library from a downloads folder, writes its own lines after its end.
        whole = (self.logs / "updater.log").read_text()
        kept = whole.find("no logging library was loaded")
        self.assertIn("======== Brumewell Player ========", whole)
        self.assertLess(whole.find("======== Brumewell Player ========"),
                        len(whole) if kept < 0 else kept,
                        "the system's logging library was not used")
        self.assertFalse(marker.exists(), "the logging.dll beside the updater was loaded")
        self.assertEqual(argv, [b"Brumewell.exe", f"--branch={BRANCH}".encode(),
                                b"--force-player "])
        downloads = self.file_requests()
        self.assertGreaterEqual(downloads, len(self.release))

        # The second run: everything is in place, nothing is fetched, the player starts again.
        (self.root / "player-argv").unlink()
        second, _ = self.start_and_answer(download, [f"--branch={BRANCH}"], CONSENT_YES)
        self.assertEqual(self.finish(second, 60), 0, "the second run:\n" + self.log_text())
        self.assertEqual(self.player_argv(), argv, "the second run did not start the player")
        self.assertEqual(self.file_requests(), downloads, "the second run fetched files")
        self.assertFalse(marker.exists(), "the logging.dll beside the updater was loaded")

    def test_portable_folder_passes_the_arguments_as_typed(self):
        self.serve('{"faults": []}')
        portable = self.root / "portable"
        (portable / "lib").mkdir(parents=True)
        shutil.copy2(CLIENT, portable / "BrumewellClient.exe")
        # A portable installation's own logging library, which the elevated copy may load.
        shutil.copy2(LOGGING_LIB, portable / "logging.dll")
        typed = [f"--branch={BRANCH}", 'say "hi"', "C:\\dir\\", "\u00fcn\u00ef\u20ac\u0436"]
        process, _ = self.start_and_answer(portable, typed, CONSENT_YES)
        self.assertEqual(self.finish(process), 0, self.log_text())

        for name, content in self.release.items():
            self.assertEqual((portable / code_page_name(name)).read_bytes(), content, name)
        self.assertFalse((self.install / "lib").exists(), "the per-user folder was installed")
        self.assertFalse((self.desktop / "Brumewell.lnk").exists())
        records = self.player_records()
        self.assertIsNotNone(records, "the player was not started:\n" + self.log_text())
        self.assertEqual(records[3:], [a.encode() for a in typed] + [b"--force-player "])
        # Each argument quoted, an inner quote as \" and the backslash before the closing
        # quote doubled, so that the player splits back what was typed.
        raw = records[1].decode()
        expected = (f'"--branch={BRANCH}" "say \\"hi\\"" "C:\\dir\\\\" '
                    '"\u00fcn\u00ef\u20ac\u0436" "--force-player "')
        self.assertTrue(raw.endswith(expected), raw)
        # "Yes" started the elevated --firewall copy from the same folder.
        for _ in range(200):
            if FIREWALL_COPY_LINE in self.log_text():
                break
            time.sleep(0.1)
        self.assertIn(FIREWALL_COPY_LINE, self.log_text(), "no --firewall copy ran")

    def test_service_down_shows_the_error_and_exit_ends_with_zero(self):
        download = self.root / "download"
        download.mkdir()
        shutil.copy2(CLIENT, download / "BrumewellClient.exe")
        # No service listens on either port.
        process, error = self.start_and_answer(download, [], CONSENT_NO, until=self.shows_error)
        self.assertIsNotNone(error, "the error screen did not appear:\n" + self.log_text())
        self.click(ERROR_EXIT)
        self.assertEqual(self.finish(process, 60), 0, self.log_text())
        self.assertIsNone(self.player_records(limit=0), "a player was started")
        self.assertNotIn(FIREWALL_COPY_LINE, self.log_text(), '"No" started the --firewall copy')
        # Only the run's own lock file, in the folder it chose.
        self.assertEqual([path.name for path in self.install.rglob("*") if path.is_file()],
                         ["updater.lock"])

    def file_requests(self):
        return sum(line.startswith("GET /files/") for log in self.logs.glob("service-*.log")
                   for line in log.read_text().splitlines())

if __name__ == "__main__":
    unittest.main()
