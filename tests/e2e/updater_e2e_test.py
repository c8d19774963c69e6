"""The real updater under Xvfb, against dev-service mirrors: first run, second run, service
down, a file that keeps failing (alone, and while a large one still downloads), a portable
run, a run where the build put the executable, a second copy on the same folder, a window
closed during a download, a run killed mid-file and started again, a run killed mid-patch
and started again. Screens are read from screenshots."""

import ctypes
import hashlib
import json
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
PUBLISH = Path(ENV["BRUMEWELL_PUBLISH"])
STUB_PLAYER = Path(ENV["BRUMEWELL_STUB_PLAYER"])
LOGGING_LIB = Path(ENV["BRUMEWELL_LOGGING_LIB"])
SOURCE = Path(ENV["BRUMEWELL_SOURCE_DIR"])
CA = Path(ENV["BRUMEWELL_CA_DIR"])
# The ports of the service and fallback addresses the test build was given.
SERVICE_PORT = int(ENV.get("BRUMEWELL_SERVICE_PORT", "18443"))
MIRROR_PORT = int(ENV.get("BRUMEWELL_MIRROR_PORT", "18444"))
# The product the build under test asks for: every release is published as that product.
PRODUCT = ENV.get("BRUMEWELL_PRODUCT", "player-linux")
W, H = 860, 545

UPDATE_ERROR_EXIT = (320, 362, 220, 55)  # the error screen's button
# The first line of a log that no logging library took: the updater wrote it at its end.
KEPT_LINES_NOTE = "no logging library was loaded: the lines of this run follow as they were kept"


class Display:
    """A private Xvfb for the whole module."""

    def __init__(self):
        read, write = os.pipe()
        self.process = subprocess.Popen(
            # -noreset: the server would otherwise reset whenever its last client (an updater,
            # xdotool, import) disconnects, and refuse the next one meanwhile.
            ["Xvfb", "-displayfd", str(write), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
             "-noreset"],
            pass_fds=(write,), stderr=subprocess.DEVNULL)
        os.close(write)
        number = b""
        while not number.endswith(b"\n"):
            chunk = os.read(read, 16)
            if not chunk:
                raise RuntimeError("Xvfb did not start")
            number += chunk
        os.close(read)
        self.name = ":" + number.decode().strip()

    def stop(self):
        self.process.terminate()
        self.process.wait(10)


DISPLAY = None


def setUpModule():
    global DISPLAY
    DISPLAY = Display()


def tearDownModule():
    DISPLAY.stop()


def blob(i):
    """The content of the release's data/set<i % 2>/blob<i>.bin: bytes that do not compress, so
    the file itself is what the updater fetches (and what a fault slows down or cuts)."""
    return random.Random(i).randbytes(384000)


# The build's throw-away key (scripts/make-test-ca), which its updater trusts.
SIGNING_KEY = CA / "signing-key.pem"


def sign_list(path):
    """Signs a file list changed after publishing, as the publisher signs one."""
    subprocess.run(["openssl", "pkeyutl", "-sign", "-rawin", "-inkey", str(SIGNING_KEY),
                    "-in", str(path), "-out", f"{path}.sig"], check=True)


def published_path(content):
    """Where the service publishes a file of this content: under its MD5."""
    md5 = hashlib.md5(content).hexdigest()
    return f"/files/{md5[:2]}/{md5}"


class Screen:
    """One screenshot of the window as RGB rows."""

    def __init__(self, raw):
        self.raw = raw

    def pixel(self, x, y):
        i = (y * W + x) * 3
        return self.raw[i], self.raw[i + 1], self.raw[i + 2]

    def bright(self, x, y):
        return min(self.pixel(x, y)) > 200

    def bright_columns(self, top, bottom, left=0, right=W):
        """Columns holding white-ish pixels (text, outlines) between two rows."""
        return [x for x in range(left, right)
                if any(self.bright(x, y) for y in range(top, bottom))]

    def text_width(self, top, bottom):
        columns = self.bright_columns(top, bottom)
        return columns[-1] - columns[0] if columns else 0

    def has_exit_button(self):
        x, y, w, h = UPDATE_ERROR_EXIT
        # The outline is one pixel wide, just outside the button's fill.
        top = sum(self.bright(i, y) for i in range(x + 10, x + w - 10))
        bottom = sum(self.bright(i, y + h) for i in range(x + 10, x + w - 10))
        return top > (w - 20) * 0.9 and bottom > (w - 20) * 0.9

    def has_spinner_with_size_line(self):
        percent = self.bright_columns(377, 397, 380, 480)  # the percentage in the spinner
        size_line = self.bright_columns(467, 487, 300, 560)  # "<n> Mb" below it
        return bool(percent) and bool(size_line)


def close_window(display, window_id):
    """Asks the window to close as a window manager's close button does: a WM_DELETE_WINDOW
    message (xdotool's windowclose would destroy the window under the program instead)."""

    class ClientMessage(ctypes.Structure):
        _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong),
                    ("send_event", ctypes.c_int), ("display", ctypes.c_void_p),
                    ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                    ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]

    class Event(ctypes.Union):
        _fields_ = [("client", ClientMessage), ("pad", ctypes.c_long * 24)]

    x11 = ctypes.CDLL("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                               ctypes.POINTER(Event)]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    connection = x11.XOpenDisplay(display.encode())
    if not connection:
        raise RuntimeError(f"cannot open display {display}")
    try:
        event = Event()
        event.client.type = 33  # ClientMessage
        event.client.window = int(window_id)
        event.client.message_type = x11.XInternAtom(connection, b"WM_PROTOCOLS", 0)
        event.client.format = 32
        event.client.data[0] = x11.XInternAtom(connection, b"WM_DELETE_WINDOW", 0)
        event.client.data[1] = 0  # CurrentTime
        x11.XSendEvent(connection, int(window_id), 0, 0, ctypes.byref(event))
        x11.XFlush(connection)
    finally:
        x11.XCloseDisplay(connection)


class Harness(unittest.TestCase):
    """A scratch home, a published release, dev-service mirrors and the updater's screens."""

    def setUp(self):
        self.root = Path(tempfile.mkdtemp(prefix="brumewell-e2e-"))
        self.home = self.root / "home"
        self.tree = self.root / "tree"
        self.logs = self.root / "logs"
        for folder in (self.home / "Desktop", self.tree, self.logs):
            folder.mkdir(parents=True)
        self.services = []
        self.updaters = []
        self.release = self.make_release()

    def tearDown(self):
        # An updater a failed case left running would answer the next case's screenshots.
        for updater in self.updaters:
            if updater.poll() is None:
                updater.kill()
                updater.wait(10)
        for service in self.services:
            service.send_signal(signal.SIGTERM)
            service.wait(10)
        shutil.rmtree(self.root, ignore_errors=True)

    def make_release(self):
        files = {"lib/Brumewell": STUB_PLAYER.read_bytes(), "lib/BrumewellClient": b"updater",
                 "config/user.ini": b"[a]\nb=1\n"}
        for i in range(6):
            files[f"data/set{i % 2}/blob{i}.bin"] = blob(i)
        self.publish_release(files)
        return files

    def publish_release(self, files, replace=False, deltas=None):
        """Publishes files as the branch's release (replace: its next one; deltas: --deltas)."""
        release = self.root / "release"
        shutil.rmtree(release, ignore_errors=True)
        for name, content in files.items():
            (release / name).parent.mkdir(parents=True, exist_ok=True)
            (release / name).write_bytes(content)
        (release / "lib/Brumewell").chmod(0o755)
        subprocess.run([str(PUBLISH), "--release", str(release), "--out", str(self.tree),
                        "--product", PRODUCT,
                        "--branch", "release", "--files-url", f"https://localhost:{SERVICE_PORT}",
                        "--server", f"https://localhost:{SERVICE_PORT}",
                        "--server", f"https://localhost:{MIRROR_PORT}",
                        "--may-be-modified", "config/*.ini", "--signing-key", str(SIGNING_KEY)]
                       + (["--replace"] if replace else [])
                       + (["--deltas", str(deltas)] if deltas is not None else []),
                       check=True, stdout=subprocess.DEVNULL)

    def serve(self, faults=None):
        scenario = None
        if faults:
            scenario = self.root / "faults.json"
            scenario.write_text(faults)
        for port in (SERVICE_PORT, MIRROR_PORT):
            log = self.logs / f"service-{port}.log"
            command = [sys.executable, str(SOURCE / "tools/dev-service/serve.py"), "--root", str(self.tree),
                       "--port", str(port), "--cert", str(CA / "server.pem"), "--key", str(CA / "server.key")]
            if scenario:
                command += ["--scenario", str(scenario)]
            with open(log, "w") as output:
                process = subprocess.Popen(command, stdout=output, stderr=subprocess.STDOUT,
                                           stdin=subprocess.DEVNULL)
            self.services.append(process)
            for _ in range(400):
                if "listening on" in log.read_text():
                    break
                time.sleep(0.05)
            else:
                self.fail(f"dev service on {port} did not start")

    def file_path(self, name):
        return published_path(self.release[name])

    def slow(self, name, seconds):
        """A fault that sends one release file in about `seconds`; the others go at full
        speed (file downloads are never compressed)."""
        return {"prefix": self.file_path(name), "throttle": len(self.release[name]) // seconds}

    def wait_for_line(self, log, text, failure):
        """Waits up to 30 s for text in the service's log, else fails with the updater's log."""
        for _ in range(600):
            if text in log.read_text():
                return
            time.sleep(0.05)
        self.fail(f"{failure}; log:\n{self.log_text()}")

    def log_text(self):
        log = self.logs / "updater.log"
        return log.read_text()[-3000:] if log.exists() else "(no log)"

    def downloads(self):
        return sum(line.startswith("GET /files/") for log in self.logs.glob("service-*.log")
                   for line in log.read_text().splitlines())

    def updater_in(self, folder):
        folder.mkdir(parents=True, exist_ok=True)
        shutil.copy2(CLIENT, folder / "BrumewellClient")
        return folder / "BrumewellClient"

    def environment(self, library_path=True):
        """The updater's environment; copies of it find the logging library through the
        library path, the executable where the build put it finds it beside itself."""
        env = dict(os.environ, DISPLAY=DISPLAY.name, HOME=str(self.home),
                   BRUMEWELL_LOG_DIR=str(self.logs),
                   BRUMEWELL_STUB_ARGV_FILE=str(self.root / "player-argv"))
        env.pop("LD_LIBRARY_PATH", None)
        if library_path:
            env["LD_LIBRARY_PATH"] = str(LOGGING_LIB.parent)
        for name in ("XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME"):
            env.pop(name, None)
        return env

    def window(self, env):
        ids = subprocess.run(["xdotool", "search", "--name", "Brumewell Updater"], env=env,
                             capture_output=True, text=True).stdout.split()
        return ids[0] if ids else None

    def wm_class(self, env):
        """The class part of the updater window's WM_CLASS, which its desktop entry names."""
        wid = self.window(env)
        if not wid:
            return None
        text = subprocess.run(["xprop", "-id", wid, "WM_CLASS"], env=env, capture_output=True,
                              text=True).stdout
        parts = text.split("=", 1)[-1].split(",")
        return parts[-1].strip().strip('"') if len(parts) == 2 else None

    def check_menu_entry_and_icons(self, data):
        """The menu entry beside the shortcut, valid and naming the icon and the window's
        class; the icons under the icon theme."""
        entry = data / "applications/brumewell.desktop"
        report = subprocess.run(["desktop-file-validate", str(entry)], capture_output=True,
                                text=True)
        self.assertEqual((report.returncode, report.stdout + report.stderr), (0, ""))
        text = entry.read_text()
        self.assertIn("\nIcon=brumewell\n", text)
        self.assertIn("\nStartupWMClass=BrumewellClient\n", text)
        self.assertIn(str(data / "Brumewell/lib/BrumewellClient"), text)
        for size in (16, 24, 32, 48, 64, 128, 256):
            icon = data / f"icons/hicolor/{size}x{size}/apps/brumewell.png"
            self.assertEqual(icon.read_bytes(), (SOURCE / f"gui/assets/icon-{size}.png").read_bytes())

    def grab(self, env):
        wid = self.window(env)
        if not wid:
            return None
        result = subprocess.run(["import", "-silent", "-window", wid, "-depth", "8", "rgb:-"],
                                env=env, capture_output=True)
        return Screen(result.stdout) if len(result.stdout) == W * H * 3 else None

    def start(self, updater):
        env = self.environment()
        return self.launch(updater, env), env

    def launch(self, updater, env):
        process = subprocess.Popen([str(updater)], env=env)
        self.updaters.append(process)
        return process

    def watch(self, process, env, until, limit=120):
        """Screenshots until one satisfies `until` (answered) or the process ends (None,
        with its exit status kept in self.ended)."""
        end = time.monotonic() + limit
        self.grabbed = 0
        self.ended = None
        self.window_class = None
        while time.monotonic() < end and process.poll() is None:
            if self.window_class is None:
                self.window_class = self.wm_class(env)
            screen = self.grab(env)
            if screen:
                self.grabbed += 1
                if until(screen):
                    return screen
            time.sleep(0.1)
        self.ended = process.poll()
        return None

    def finish(self, process, limit=120):
        try:
            return process.wait(limit)
        except subprocess.TimeoutExpired:
            process.kill()
            self.fail(f"the updater did not end; log:\n{self.log_text()}")

    def player_argv(self):
        path = self.root / "player-argv"
        for _ in range(300):
            if path.exists():
                return path.read_bytes().split(b"\0")[2:-1]
            time.sleep(0.05)
        return None

    def click_exit(self, env):
        x, y, w, h = UPDATE_ERROR_EXIT
        subprocess.run(["xdotool", "mousemove", "--window", self.window(env), str(x + w // 2),
                        str(y + h // 2), "click", "1"], env=env, check=True)


class Run(Harness):
    def test_first_run_then_second_run(self):
        self.serve('{"faults": [{"prefix": "/files/", "throttle": 150000}]}')
        updater = self.updater_in(self.root / "download")
        process, env = self.start(updater)
        progress = self.watch(process, env, Screen.has_spinner_with_size_line)
        self.assertEqual(self.finish(process), 0)
        self.assertIsNotNone(progress, f"none of {self.grabbed} frames showed the spinner, "
                                       "percentage and size line")

        install = self.home / ".local/share/Brumewell"
        for name, content in self.release.items():
            self.assertEqual((install / name).read_bytes(), content, name)
        self.assertTrue((self.home / "Desktop/Brumewell.desktop").exists())
        self.assertEqual(self.player_argv(), [b"Brumewell", b"--force-player "])
        self.check_menu_entry_and_icons(self.home / ".local/share")
        self.assertEqual(self.window_class, "BrumewellClient")

        before = self.downloads()
        (self.root / "player-argv").unlink()
        process, env = self.start(updater)
        self.assertEqual(self.finish(process), 0)
        self.assertEqual(self.downloads(), before)
        self.assertEqual(self.player_argv(), [b"Brumewell", b"--force-player "])

    def test_service_down_shows_the_error_and_exit_ends_with_zero(self):
        process, env = self.start(self.updater_in(self.root / "download"))
        screen = self.watch(process, env, Screen.has_exit_button)
        self.assertIsNotNone(screen, f"no error screen; the updater ended with {self.ended}, "
                                     f"log:\n{self.log_text()}")
        self.check_message_width = screen.text_width(270, 300)
        self.click_exit(env)
        self.assertEqual(self.finish(process, 30), 0)
        self.assertFalse((self.root / "player-argv").exists())
        # "Failed to check updates, are you connected to the Internet?" is one line of
        # about 450 pixels; the update error is longer.
        self.assertTrue(350 < self.check_message_width < 560, self.check_message_width)

    def test_a_file_that_keeps_failing_shows_the_update_error(self):
        self.serve('{"faults": [{"prefix": "/files/", "corrupt": true}]}')
        process, env = self.start(self.updater_in(self.root / "download"))
        screen = self.watch(process, env, Screen.has_exit_button)
        self.assertIsNotNone(screen, "no error screen")
        # "Failed to update files, please check folder permissions and internet connection"
        self.assertGreater(screen.text_width(270, 300), 560)
        self.assertIn("failed to download!", (self.logs / "updater.log").read_text())
        self.click_exit(env)
        self.assertEqual(self.finish(process, 30), 0)

    def test_a_file_failing_while_a_large_one_still_downloads_shows_the_error(self):
        # The update screen goes while the other worker still receives the slow player (a
        # minute at this speed; a blob fails after its ten attempts in about five seconds).
        failing = self.file_path("data/set0/blob0.bin")
        self.serve(json.dumps({"faults": [{"prefix": failing, "status": 404},
                                          self.slow("lib/Brumewell", seconds=60)]}))
        process, env = self.start(self.updater_in(self.root / "download"))
        screen = self.watch(process, env, Screen.has_exit_button)
        self.assertIsNotNone(screen, f"no error screen; the updater ended with {self.ended}, "
                                     f"log:\n{self.log_text()}")
        time.sleep(2)  # the large file keeps arriving under the error screen
        self.assertIsNone(process.poll(), f"the updater ended with {process.poll()}")
        self.assertTrue(self.grab(env).has_exit_button())
        self.click_exit(env)
        self.assertEqual(self.finish(process, 30), 0)
        self.assertFalse((self.root / "player-argv").exists())

    def test_window_closed_during_a_download_ends_at_once(self):
        self.serve(json.dumps({"faults": [self.slow("lib/Brumewell", seconds=60)]}))
        process, env = self.start(self.updater_in(self.root / "download"))
        self.assertIsNotNone(self.watch(process, env, Screen.has_spinner_with_size_line),
                             f"no progress; log:\n{self.log_text()}")
        close_window(DISPLAY.name, self.window(env))
        # Well below the player's minute: the transfers stop.
        self.assertEqual(self.finish(process, 30), 0)
        self.assertFalse((self.root / "player-argv").exists())
        # What arrived of the player stays for the next run, under its resumable name only.
        install = self.home / ".local/share/Brumewell"
        for partial in install.glob("*.download"):
            self.assertRegex(partial.name, r"^[0-9a-f]{32}\.download$")

    def test_killed_mid_file_the_next_run_asks_for_the_rest(self):
        name = "data/set0/blob0.bin"
        path = self.file_path(name)
        size = len(self.release[name])
        # Only the first request of the file is slow: about half a minute for all of it.
        self.serve(json.dumps({"faults": [dict(self.slow(name, seconds=30), count=1)]}))
        updater = self.updater_in(self.root / "download")
        process, env = self.start(updater)
        log = self.logs / f"service-{SERVICE_PORT}.log"
        self.wait_for_line(log, f"GET {path} 200", "the file was never asked for")
        time.sleep(4)
        process.kill()  # SIGKILL: nothing of the updater runs after it
        process.wait(10)
        install = self.home / ".local/share/Brumewell"
        # The other files arrived at full speed long before: one partial file, the slow one's.
        partials = list(install.glob("*.download"))
        self.assertEqual(len(partials), 1, [p.name for p in partials])
        kept = partials[0].stat().st_size
        self.assertTrue(0 < kept < size, kept)

        process, env = self.start(updater)
        self.assertEqual(self.finish(process), 0, self.log_text())
        self.assertEqual((install / name).read_bytes(), self.release[name])
        self.assertEqual(list(install.glob("*.download")), [])
        lines = log.read_text().splitlines()
        self.assertIn(f"GET {path} 206", lines)
        self.assertIn(f"sent {size - kept} bytes for {path}", lines)

    def test_a_changed_large_file_takes_its_delta_alone(self):
        rng = random.Random(31)
        old = rng.randbytes(6 << 20)
        new = bytearray(old)
        for at in range(4096, len(new), len(new) // 20):
            new[at:at + 100] = rng.randbytes(100)
        new = bytes(new)
        self.serve()
        self.release["data/big.pak"] = old
        self.publish_release(self.release, replace=True)
        updater = self.updater_in(self.root / "download")
        process, env = self.start(updater)
        self.assertEqual(self.finish(process), 0, self.log_text())
        install = self.home / ".local/share/Brumewell"
        log = self.logs / f"service-{SERVICE_PORT}.log"
        asked = len(log.read_text().splitlines())

        self.release["data/big.pak"] = new
        self.publish_release(self.release, replace=True)
        process, env = self.start(updater)
        self.assertEqual(self.finish(process), 0, self.log_text())
        self.assertEqual((install / "data/big.pak").read_bytes(), new)
        md5 = hashlib.md5(new).hexdigest()
        delta = (f"/files/{md5[:2]}/{hashlib.sha256(old).hexdigest()}-"
                 f"{hashlib.sha256(new).hexdigest()}.delta")
        lines = log.read_text().splitlines()[asked:]
        self.assertIn(f"GET {delta} 200", lines)
        self.assertFalse([line for line in lines if line.startswith(f"GET {published_path(new)} ")],
                         lines)

    def test_killed_mid_patch_the_next_run_ends_right(self):
        rng = random.Random(23)
        old = rng.randbytes(8 << 20)
        new = bytearray(old)
        for at in (1 << 20, 3 << 20, 6 << 20):
            new[at:at + 1000] = rng.randbytes(1000)
        new = bytes(new)
        path = published_path(new)
        # The second release's first range of the big file (a few blocks of KiB) comes slowly;
        # later ones do not.
        self.serve(json.dumps({"faults": [{"prefix": path, "throttle": 1000, "count": 1}]}))
        self.release["data/big.pak"] = old
        self.publish_release(self.release, replace=True)
        updater = self.updater_in(self.root / "download")
        process, env = self.start(updater)
        self.assertEqual(self.finish(process), 0, self.log_text())
        install = self.home / ".local/share/Brumewell"

        self.release["data/big.pak"] = new
        self.publish_release(self.release, replace=True, deltas=0)  # no delta: a chunk patch is cut
        process, env = self.start(updater)
        log = self.logs / f"service-{SERVICE_PORT}.log"
        self.wait_for_line(log, f"GET {path} 206", "no range of the file was asked for")
        time.sleep(1)
        process.kill()  # SIGKILL mid-patch: nothing of the updater runs after it
        process.wait(10)
        self.assertEqual((install / "data/big.pak").read_bytes(), old)
        self.assertEqual(len(list(install.glob("*.download"))), 1)  # the file being built
        asked = len(log.read_text().splitlines())

        process, env = self.start(updater)
        self.assertEqual(self.finish(process), 0, self.log_text())
        self.assertEqual((install / "data/big.pak").read_bytes(), new)
        self.assertEqual(list(install.glob("*.download")), [])
        # Patched again from the old copy: ranges only, never the whole file.
        answers = [line for line in log.read_text().splitlines()[asked:]
                   if line.startswith(f"GET {path} ")]
        self.assertTrue(answers)
        self.assertTrue(all(line.startswith(f"GET {path} 206") for line in answers), answers)

    def test_killed_during_the_fallback_the_next_run_resumes_it(self):
        rng = random.Random(29)
        old = rng.randbytes(8 << 20)
        new = bytearray(old)
        new[5 << 20:(5 << 20) + 1000] = rng.randbytes(1000)
        new = bytes(new)
        path = published_path(new)
        size = len(new)
        # The second release's first range of the big file is answered with the whole file:
        # the patch ends and the file is fetched whole, slowly; the run is killed during that
        # download.
        self.serve(json.dumps({"faults": [
            {"prefix": path, "ignore_range": True, "throttle": 200000, "count": 2}]}))
        self.release["data/big.pak"] = old
        self.publish_release(self.release, replace=True)
        updater = self.updater_in(self.root / "download")
        process, env = self.start(updater)
        self.assertEqual(self.finish(process), 0, self.log_text())
        install = self.home / ".local/share/Brumewell"

        self.release["data/big.pak"] = new
        self.publish_release(self.release, replace=True, deltas=0)  # no delta: the fallback is cut
        process, env = self.start(updater)
        log = self.logs / f"service-{SERVICE_PORT}.log"
        deadline = time.monotonic() + 60
        while log.read_text().count(f"GET {path} 200") < 2 and time.monotonic() < deadline:
            time.sleep(0.2)
        self.assertEqual(log.read_text().count(f"GET {path} 200"), 2, log.read_text())
        time.sleep(3)
        process.kill()  # SIGKILL during the whole download
        process.wait(10)
        self.assertEqual((install / "data/big.pak").read_bytes(), old)
        partials = list(install.glob("*.download"))
        self.assertEqual(len(partials), 1, [p.name for p in partials])
        self.assertRegex(partials[0].name, r"^[0-9a-f]{32}\.download$")
        kept = partials[0].stat().st_size
        self.assertTrue(0 < kept < size, kept)
        self.assertEqual(partials[0].read_bytes(), new[:kept])
        asked = len(log.read_text().splitlines())

        process, env = self.start(updater)
        self.assertEqual(self.finish(process), 0, self.log_text())
        self.assertEqual((install / "data/big.pak").read_bytes(), new)
        self.assertEqual(list(install.glob("*.download")), [])
        # The rest of the whole download, once: no patch started it over.
        lines = log.read_text().splitlines()[asked:]
        answers = [line for line in lines if line.startswith(f"GET {path} ")]
        self.assertEqual(answers, [f"GET {path} 206"], answers)
        self.assertIn(f"sent {size - kept} bytes for {path}", lines)

    def test_a_second_copy_on_the_same_folder_ends_touching_nothing(self):
        # Slow enough that the first copy still downloads while the second starts and ends.
        self.serve(json.dumps({"faults": [self.slow("lib/Brumewell", seconds=15)]}))
        updater = self.updater_in(self.root / "download")
        first, env = self.start(updater)
        self.assertIsNotNone(self.watch(first, env, Screen.has_spinner_with_size_line),
                             f"no progress; log:\n{self.log_text()}")
        second = self.launch(updater,
                             dict(env, BRUMEWELL_STUB_ARGV_FILE=str(self.root / "argv-2")))
        self.assertEqual(self.finish(second, 60), 0)
        self.assertEqual(self.finish(first), 0)
        self.assertIn("another updater is working on this folder",
                      (self.logs / "updater.log").read_text())
        install = self.home / ".local/share/Brumewell"
        for name, content in self.release.items():
            self.assertEqual((install / name).read_bytes(), content, name)
        self.assertEqual(self.player_argv(), [b"Brumewell", b"--force-player "])
        self.assertFalse((self.root / "argv-2").exists())

    def test_run_where_the_build_put_it_installs_per_user(self):
        # No library path: the logging library is found beside the executable, and the build
        # folder is no portable installation.
        self.serve()
        bin_folder = CLIENT.parent
        before = sorted(path.name for path in bin_folder.iterdir())
        process = self.launch(CLIENT, self.environment(library_path=False))
        self.assertEqual(self.finish(process), 0)
        install = self.home / ".local/share/Brumewell"
        for name, content in self.release.items():
            self.assertEqual((install / name).read_bytes(), content, name)
        self.assertTrue((self.home / "Desktop/Brumewell.desktop").exists())
        self.assertEqual(sorted(path.name for path in bin_folder.iterdir()), before)
        text = (self.logs / "updater.log").read_text()
        self.assertIn("][", text)
        self.assertNotIn(KEPT_LINES_NOTE, text)  # the library wrote it

    def test_without_a_desktop_folder_the_menu_entry_is_made_and_the_player_started(self):
        self.serve()
        (self.home / "Desktop").rmdir()
        data = self.root / "data"  # XDG_DATA_HOME: installation, menu entry and icons there
        env = dict(self.environment(), XDG_DATA_HOME=str(data))
        process = self.launch(self.updater_in(self.root / "download"), env)
        self.assertEqual(self.finish(process), 0)
        self.assertEqual(self.player_argv(), [b"Brumewell", b"--force-player "])
        self.assertFalse((self.home / "Desktop").exists())
        self.assertFalse((self.home / ".local/share").exists())
        self.assertIn(f'no desktop folder, so no desktop shortcut: "{self.home / "Desktop"}"',
                      (self.logs / "updater.log").read_text())
        self.check_menu_entry_and_icons(data)

    def whole_log(self):
        """The updater's log: each line's time stamp, then its text."""
        lines = (self.logs / "updater.log").read_text().splitlines()
        return [line.split(" ", 1)[1] for line in lines]

    def test_first_run_of_a_downloaded_updater_leaves_its_whole_log(self):
        # The logging library comes with the release only: none beside the download, none on
        # the library path. The lines before the installation has it are handed over then.
        self.release["lib/liblogging.so"] = LOGGING_LIB.read_bytes()
        self.publish_release(self.release, replace=True)
        self.serve()
        process = self.launch(self.updater_in(self.root / "download"),
                              self.environment(library_path=False))
        self.assertEqual(self.finish(process), 0)
        self.assertEqual(self.player_argv(), [b"Brumewell", b"--force-player "])
        log = self.whole_log()
        self.assertEqual(log[0], "======== Brumewell Player ========")
        self.assertTrue(log[1].endswith("]: app version is: 0.2.8-250-gba1019320 Release"), log)
        handed = [i for i, line in enumerate(log)
                  if "logging library loaded from the installation" in line]
        self.assertEqual(len(handed), 1, log)
        self.assertGreater(handed[0], 2, log)  # the run's earlier lines came before it
        self.assertTrue(any("startup result 1" in line for line in log[handed[0]:]), log)
        self.assertEqual(sum("Brumewell Player" in line for line in log), 1, log)
        self.assertNotIn(KEPT_LINES_NOTE, log)

    def test_a_logging_library_the_release_does_not_list_is_not_loaded(self):
        # Lying in the installation, unchecked: the run writes its lines itself at its end.
        install = self.home / ".local/share/Brumewell"
        (install / "lib").mkdir(parents=True)
        shutil.copy2(LOGGING_LIB, install / "lib/liblogging.so")
        self.serve()
        process = self.launch(self.updater_in(self.root / "download"),
                              self.environment(library_path=False))
        self.assertEqual(self.finish(process), 0)
        self.assertEqual(self.player_argv(), [b"Brumewell", b"--force-player "])
        log = self.whole_log()
        self.assertEqual(log[:2], [KEPT_LINES_NOTE, "======== Brumewell Player ========"])
        self.assertFalse(any("loaded from the installation" in line for line in log), log)

    def test_a_failed_first_run_without_any_logging_library_leaves_its_log(self):
        process = self.launch(self.updater_in(self.root / "download"),
                              self.environment(library_path=False))
        self.assertIsNotNone(self.watch(process, self.environment(), Screen.has_exit_button),
                             f"no error screen; the updater ended with {self.ended}")
        self.assertFalse((self.logs / "updater.log").exists())  # kept in memory so far
        self.click_exit(self.environment())
        self.assertEqual(self.finish(process, 30), 0)
        log = self.whole_log()
        self.assertEqual(log[0], KEPT_LINES_NOTE)
        self.assertEqual(log[1], "======== Brumewell Player ========")
        self.assertTrue(any(line.startswith("[E][") for line in log), log)

    def test_portable_run_installs_beside_the_updater_without_shortcut(self):
        self.serve()
        portable = self.root / "portable"
        (portable / "lib").mkdir(parents=True)
        process, env = self.start(self.updater_in(portable))
        self.assertEqual(self.finish(process), 0)
        self.assertEqual((portable / "data/set1/blob1.bin").read_bytes(),
                         self.release["data/set1/blob1.bin"])
        self.assertFalse((self.home / "Desktop/Brumewell.desktop").exists())
        self.assertFalse((self.home / ".local/share/Brumewell/data").exists())
        self.assertFalse((self.home / ".local/share/applications").exists())
        self.assertEqual(self.player_argv(), [b"Brumewell", b"--force-player "])


if __name__ == "__main__":
    unittest.main()
