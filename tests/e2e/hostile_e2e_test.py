"""The real updater against a hostile service and a hostile local folder, one table of cases.

The updater starts from a downloads folder full of things named like its own (".remove"
files at any depth, "test_file.txt"), and the installation may hold links out of it. Every
case checks that nothing outside the installation folder changed (a snapshot of the whole
scratch tree, links and modes included) and that the run ended on the screen it should:
the player started, or the error screen, whose "Exit" ends the run with status 0.
"""

import hashlib
import json
import os
import socket
import stat
import subprocess
import shutil
import sys
import tempfile
import time
import unittest
from pathlib import Path

import updater_e2e_test as base
from updater_e2e_test import MIRROR_PORT, SERVICE_PORT, Harness, Screen, blob, published_path

MANIFEST = Path(f"updater/check_update/{base.PRODUCT}/release.json")


def setUpModule():
    base.setUpModule()


def tearDownModule():
    base.tearDownModule()


def snapshot(root, skip):
    """Every entry below root but those in skip: its kind, mode and content (or link text)."""
    entries = {}
    for folder, folders, files in os.walk(root):
        here = Path(folder)
        folders[:] = [name for name in folders if here / name not in skip]
        for name in folders + files:
            path = here / name
            if path in skip:
                continue
            info = os.lstat(path)
            if stat.S_ISLNK(info.st_mode):
                entries[path] = ("link", os.readlink(path))
            elif stat.S_ISDIR(info.st_mode):
                entries[path] = ("folder", stat.S_IMODE(info.st_mode))
            else:
                digest = hashlib.sha256(path.read_bytes()).hexdigest()
                entries[path] = ("file", stat.S_IMODE(info.st_mode), digest)
    return entries


def edit_manifest(edit):
    """A service-side change of the published file list (edit gets and changes the files)."""
    def apply(case):
        path = case.tree / MANIFEST
        document = json.loads(path.read_text())
        edit(case, document["response"]["files"])
        path.write_text(json.dumps(document))
        base.sign_list(path)
    return apply


def edit_envelope(member, value):
    """The published list with one envelope member changed, signed again by the vendor's key:
    a genuine signature on a list that is not for this run."""
    def apply(case):
        path = case.tree / MANIFEST
        document = json.loads(path.read_text())
        document[member] = value() if callable(value) else value
        path.write_text(json.dumps(document))
        base.sign_list(path)
    return apply


def entry_of(files, name):
    return next(item for item in files if item["filename"] == name)


def wrong_flag_types(case, files):
    entry_of(files, "lib/Brumewell")["should_be_removed"] = "false"
    entry_of(files, "config/user.ini")["should_be_removed"] = 0


def duplicate_name(case, files):
    twin = dict(entry_of(files, "data/set0/blob0.bin"))
    twin["md5"], twin["url"] = entry_of(files, "data/set1/blob1.bin")["md5"], \
        entry_of(files, "data/set1/blob1.bin")["url"]
    files.append(twin)


def unsigned_list(case):
    (case.tree / f"{MANIFEST}.sig").unlink()


def newer_release_installed(case):
    # The installation's record says a list newer than the served one was installed.
    case.install.mkdir(parents=True, exist_ok=True)
    (case.install / "updater.published").write_text(f"{int(time.time()) + 3600} release\n")


def cleartext_mirror(case):
    # The service lists one mirror, over plain HTTP; the fallback port serves it in clear too.
    servers = case.tree / "api/v1/update_servers_list.json"
    document = json.loads(servers.read_text())
    document["response"]["servers"] = [f"http://localhost:{MIRROR_PORT}"]
    servers.write_text(json.dumps(document))
    case.plain_ports = {MIRROR_PORT}


def link_out_of_the_installation(case):
    (case.install / "data").parent.mkdir(parents=True, exist_ok=True)
    (case.install / "data").symlink_to(case.elsewhere, target_is_directory=True)


def folder_where_a_file_goes(case):
    (case.install / "lib/BrumewellClient").mkdir(parents=True)
    (case.install / "lib/BrumewellClient/notes.txt").write_text("the user's")


SECRET = "s3cr3tPW"


def credentials_in_urls(case, files):
    for item in files:
        item["url"] = item["url"].replace("https://", f"https://user:{SECRET}@", 1)


def resumable_name(case, filename):
    """The name a download of filename resumes from, as the updater derives it."""
    files = json.loads((case.tree / MANIFEST).read_text())["response"]["files"]
    digest = entry_of(files, filename)["sha256"]
    return hashlib.md5(f"{digest}\n{filename}".encode()).hexdigest() + ".download"


def under_resumable_name(make):
    """Something of make(case, path) where a partial download of data/set0/blob0.bin goes."""
    def apply(case):
        case.install.mkdir(parents=True, exist_ok=True)
        make(case, case.install / resumable_name(case, "data/set0/blob0.bin"))
    return apply


def folder_at(case, path):
    path.mkdir()
    (path / "inside.bin").write_bytes(b"x" * 100)


def hard_link_to_a_users_file(size):
    # A backup or deduplication tool linked the user's file there: never written through.
    def make(case, path):
        users = case.elsewhere / f"backup-{size}.bin"
        users.write_bytes(b"u" * size)
        os.link(users, path)
    return make


def fifo_at(case, path):
    os.mkfifo(path)


def at_installed_name(make):
    """Something of make(case, path) where the installed data/set1/blob1.bin goes."""
    def apply(case):
        path = case.install / "data/set1/blob1.bin"
        path.parent.mkdir(parents=True, exist_ok=True)
        make(case, path)
    return apply


def link_to_dev_zero(case, path):
    path.symlink_to("/dev/zero")


def socket_at(case, path):
    with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as listener:
        listener.bind(str(path))


def case_only_twin(case, files):
    """data/set0/BLOB0.BIN beside data/set0/blob0.bin, a whole entry of another content: one
    file on a case-blind file system."""
    twin = dict(entry_of(files, "data/set1/blob1.bin"))
    twin["filename"] = "data/set0/BLOB0.BIN"
    files.append(twin)


def on_vfat(case):
    """The installation folder is a FAT file system: a loop mount of an image, else FUSE; the
    case is skipped when neither can be made here."""
    image = Path(case.scratch) / "vfat.img"
    made = subprocess.run(["mkfs.vfat", "-C", str(image), str(256 * 1024)],
                          capture_output=True, text=True)
    if made.returncode != 0:
        case.skipTest(f"no vfat image here (mkfs.vfat from dosfstools): {made.stderr.strip()}")
    case.install.mkdir(parents=True)
    attempts = [(["mount", "-o", "loop,umask=022", str(image), str(case.install)],
                 ["umount", str(case.install)]),
                (["fusefat", "-o", "rw+", str(image), str(case.install)],
                 ["fusermount", "-u", str(case.install)])]
    failures = []
    for mount, unmount in attempts:
        try:
            result = subprocess.run(mount, capture_output=True, text=True, timeout=30)
        except (OSError, subprocess.TimeoutExpired) as error:
            failures.append(f"{mount[0]}: {error}")
            continue
        if result.returncode == 0:
            case.unmounts.append(unmount)
            return
        failures.append(f"{mount[0]}: {result.stderr.strip()}")
    case.skipTest("vfat cannot be mounted here (neither a loop device nor FUSE): " +
                  "; ".join(failures))


# A file whose name is as long as the file system allows (255 bytes).
LONG_NAME = "data/" + "L" * 251 + ".bin"


def long_named_file(case):
    case.extra_files[LONG_NAME] = b"the new content of a long name\n" * 64


def old_copy_of_the_long_named_file(case):
    """The run before installed an older content under the long name."""
    (case.install / LONG_NAME).parent.mkdir(parents=True)
    (case.install / LONG_NAME).write_bytes(b"the old content")


def player_not_executable(case):
    case.release_modes["lib/Brumewell"] = 0o644


# name, release change, service change (after publishing), faults, local folder, expected
# end ("player" or "error"), a log line that names the reason.
CASES = [
    ("clean_release", None, None, None, None, "player", "startup result 1"),
    ("cleartext_mirror", None, cleartext_mirror, None, None, "error",
     "refused a URL that is not https"),
    ("wrong_flag_types", None, edit_manifest(wrong_flag_types), None, None, "error",
     "flag is not a boolean: should_be_removed"),
    ("duplicate_names", None, edit_manifest(duplicate_name), None, None, "error",
     "the file list names a file twice"),
    ("endless_body", None, None, [{"prefix": "/files/", "endless": True}], None, "error",
     "refused a body longer than"),
    ("gzip_bomb", None, None, [{"prefix": "/files/", "gzip_bomb": 1 << 30}], None, "error",
     "refused a body with an encoding that was not asked for"),
    # One file drips (the others arrive), so the error follows that file's own attempts.
    ("slow_drip", None, None, [{"prefix": published_path(blob(0)), "throttle": 1}], None, "error",
     "Timeout was reached"),
    ("link_out_of_the_installation", None, None, None, link_out_of_the_installation, "error",
     "refusing a file name outside the installation folder: data/"),
    ("folder_where_a_file_goes", None, None, None, folder_where_a_file_goes, "error",
     "Failed to put the file in place"),
    # One failed request logs its URL; the retry installs the release.
    ("credentials_in_file_urls", None, edit_manifest(credentials_in_urls),
     [{"prefix": published_path(blob(0)), "status": 500, "count": 1}], None, "player",
     "curl failed GET http: 500 https://localhost"),
    ("folder_under_a_resumable_name", None, None, None, under_resumable_name(folder_at),
     "player", "startup result 1"),
    ("hard_linked_partial_shorter", None, None, None,
     under_resumable_name(hard_link_to_a_users_file(2700)), "player", "startup result 1"),
    ("hard_linked_partial_longer", None, None, None,
     under_resumable_name(hard_link_to_a_users_file(len(blob(0)) + 16000)), "player",
     "startup result 1"),
    ("fifo_partial", None, None, None, under_resumable_name(fifo_at), "player",
     "startup result 1"),
    ("installed_name_links_to_dev_zero", None, None, None, at_installed_name(link_to_dev_zero),
     "player", "startup result 1"),
    ("installed_name_is_a_fifo", None, None, None, at_installed_name(fifo_at), "player",
     "startup result 1"),
    ("installed_name_is_a_socket", None, None, None, at_installed_name(socket_at), "player",
     "startup result 1"),
    # Its old copy is moved aside under a name that fits, the new one takes its place.
    ("long_name_that_changes", long_named_file, None, None, old_copy_of_the_long_named_file,
     "player", "startup result 1"),
    ("player_not_executable", player_not_executable, None, None, None, "error",
     "startup error 13"),
    ("unsigned_list", None, unsigned_list, None, None, "error",
     "the file list's signature could not be fetched"),
    ("replayed_list", None, None, None, newer_release_installed, "error",
     "an older release replayed"),
    ("another_products_list", None, edit_envelope("product", "player-other"), None, None, "error",
     'the file list is for the product "player-other"'),
    ("another_branchs_list", None, edit_envelope("branch", "beta"), None, None, "error",
     'the file list is for the branch "beta"'),
    ("list_dated_ten_years_ahead", None,
     edit_envelope("published", lambda: int(time.time()) + 3650 * 86400), None, None, "error",
     "more than a day ahead of this computer's clock"),
    ("list_older_than_the_build", None, edit_envelope("published", 1500000000), None, None,
     "error", "before this build's floor"),
]


class HostileRun(Harness):
    def setUp(self):
        self.unmounts = []
        self.scratch = tempfile.mkdtemp(prefix="brumewell-e2e-image-")
        self.release_modes = {}
        self.extra_files = {}
        self.plain_ports = set()
        super().setUp()
        # The parents of the per-user installation exist, as on any desktop account.
        (self.home / ".local/share").mkdir(parents=True)

    def tearDown(self):
        # The updater holds the mounted folder until it ends.
        for updater in self.updaters:
            if updater.poll() is None:
                updater.kill()
                updater.wait(10)
        for unmount in self.unmounts:
            subprocess.run(unmount, capture_output=True, timeout=30)
        shutil.rmtree(self.scratch, ignore_errors=True)
        super().tearDown()

    def make_release(self):
        return None  # each case publishes its own, after its release change

    def publish_release(self, files, replace=False):
        super().publish_release({**files, **self.extra_files}, replace)

    def publish(self):
        self.release = super().make_release()
        for name, mode in self.release_modes.items():
            path = self.root / "release" / name
            path.chmod(mode)
        if self.release_modes:
            # The release is published again with the changed modes.
            subprocess.run([str(base.PUBLISH), "--release", str(self.root / "release"),
                            "--out", str(self.tree), "--product", base.PRODUCT,
                            "--branch", "release", "--replace",
                            "--files-url", f"https://localhost:{SERVICE_PORT}",
                            "--server", f"https://localhost:{SERVICE_PORT}",
                            "--server", f"https://localhost:{MIRROR_PORT}",
                            "--may-be-modified", "config/*.ini",
                            "--signing-key", str(base.SIGNING_KEY)],
                           check=True, stdout=subprocess.DEVNULL)

    def serve_case(self, faults):
        scenario = json.dumps({"faults": faults}) if faults else None
        self.serve(scenario)
        for port in self.plain_ports:
            # Replace the mirror by a cleartext one serving the same tree.
            index = [SERVICE_PORT, MIRROR_PORT].index(port)
            service = self.services.pop(index)
            service.terminate()
            service.wait(10)
            log = self.logs / f"service-{port}.log"
            command = [sys.executable, str(base.SOURCE / "tools/dev-service/serve.py"),
                       "--root", str(self.tree), "--port", str(port), "--plain",
                       "--cert", str(base.CA / "server.pem"), "--key", str(base.CA / "server.key")]
            with open(log, "w") as output:
                self.services.append(subprocess.Popen(command, stdout=output,
                                                      stderr=subprocess.STDOUT,
                                                      stdin=subprocess.DEVNULL))
            self.wait_for_text(log, "listening on")

    def wait_for_text(self, path, text):
        for _ in range(400):
            if path.exists() and text in path.read_text():
                return
            time.sleep(0.05)
        self.fail(f"{text!r} never appeared in {path}")

    def exit_from_error_screen(self, process, env):
        """Clicks "Exit" until the run ends: a click in the error screen's first frame may
        come before the screen takes input."""
        for _ in range(5):
            self.click_exit(env)
            try:
                return process.wait(10)
            except subprocess.TimeoutExpired:
                continue
        process.kill()
        self.fail(f"Exit did not end the run, log:\n{self.log_text()}")

    def hostile_downloads_folder(self):
        downloads = self.root / "downloads"
        for name, text in {"keep/notes.remove": "notes", "deep/a/b/c/chapter1.remove": "chapter",
                           "test_file.txt": "the user's", "Q2a9ZxYb1c.download": "not ours",
                           "config.ini": "[Debug]\nDisableUpdation=0\n"}.items():
            (downloads / name).parent.mkdir(parents=True, exist_ok=True)
            (downloads / name).write_text(text)
        self.elsewhere = self.root / "elsewhere"
        self.elsewhere.mkdir()
        (self.elsewhere / "a.bin").write_text("outside")
        return self.updater_in(downloads)

    def run_case(self, name, release_change, service_change, faults, local_change, end, reason):
        self.install = self.home / ".local/share/Brumewell"
        if release_change:
            release_change(self)
        self.publish()
        if service_change:
            service_change(self)
        updater = self.hostile_downloads_folder()
        if local_change:
            local_change(self)
        self.serve_case(faults)

        skip = {self.install, self.logs, self.tree, self.root / "release",
                self.root / "player-argv", self.root / "faults.json",
                self.home / "Desktop/Brumewell.desktop",
                self.home / ".local/share/applications", self.home / ".local/share/icons"}
        before = snapshot(self.root, skip)
        process, env = self.start(updater)
        if end == "player":
            self.assertEqual(self.finish(process), 0, self.log_text())
            self.assertEqual(self.player_argv(), [b"Brumewell", b"--force-player "])
        else:
            screen = self.watch(process, env, Screen.has_exit_button, limit=240)
            self.assertIsNotNone(screen, f"no error screen; ended with {self.ended}, log:\n"
                                         f"{self.log_text()}")
            self.assertEqual(self.exit_from_error_screen(process, env), 0)
            self.assertFalse((self.root / "player-argv").exists())
        self.assertIn(reason, (self.logs / "updater.log").read_text())
        self.assertNotIn(SECRET, (self.logs / "updater.log").read_text())
        after = snapshot(self.root, skip)
        changed = sorted(str(path) for path in set(before) | set(after)
                         if before.get(path) != after.get(path))
        self.assertEqual(changed, [], "changed outside the installation")
        # Endless and inflating bodies fill no disk: the installation stays about the
        # release's size.
        used = sum(path.lstat().st_size for path in self.install.rglob("*")) \
            if self.install.exists() else 0
        self.assertLess(used, 64 << 20)

    def run_local_case(self, name, arguments, prepare, end, reason):
        """A careless machine rather than a hostile service: the updater's own environment,
        arguments and files beside it."""
        self.publish()
        self.serve_case(None)
        downloads = self.root / "downloads"
        updater = self.updater_in(downloads)
        current = self.root / "current"
        current.mkdir()
        env = self.environment()
        prepare(self, env, downloads)
        process = subprocess.Popen([str(updater)] + arguments, env=env, cwd=current)
        self.updaters.append(process)
        if end == "player":
            self.assertEqual(self.finish(process), 0, self.log_text())
            self.assertEqual(self.player_argv(), [a.encode() for a in ["Brumewell"] + arguments +
                                                  ["--force-player "]])
        else:
            screen = self.watch(process, env, Screen.has_exit_button, limit=120)
            self.assertIsNotNone(screen, f"no error screen; ended with {self.ended}, log:\n"
                                         f"{self.log_text()}")
            self.assertEqual(self.exit_from_error_screen(process, env), 0)
            self.assertFalse((self.root / "player-argv").exists())
        self.assertIn(reason, (self.logs / "updater.log").read_text())
        self.assertEqual(list(current.iterdir()), [], "written into the current folder")

    def test_careless_machine(self):
        def no_home(case, env, downloads):
            env.pop("HOME")

        def fifo_config(case, env, downloads):
            os.mkfifo(downloads / "config.ini")

        def nothing(case, env, downloads):
            pass

        cases = [
            ("no_home", [], no_home, "error", "no per-user folder"),
            ("config_ini_fifo", [], fifo_config, "player", "config file ignored"),
            ("flag_files", ["--flagfile=/nonexistent", "--flagfile=/dev/zero"], nothing, "player",
             "startup result 1"),
        ]
        for case in cases:
            with self.subTest(case[0]):
                try:
                    self.run_local_case(*case)
                finally:
                    self.tearDown()
                    self.setUp()

    def test_installation_replaced_by_a_link_mid_run(self):
        """The installation folder renamed away and replaced by a link to a user's folder while
        the files still download (each takes about two seconds): nothing is written into the
        folder the link names, the run's files go on into the folder it held, and the run ends
        within its bound."""
        self.install = self.home / ".local/share/Brumewell"
        self.publish()
        updater = self.hostile_downloads_folder()
        self.serve_case([{"prefix": "/files/", "throttle": len(blob(0)) // 2}])
        users = self.root / "users-folder"
        users.mkdir()
        (users / "notes.txt").write_text("the user's")
        before = snapshot(users, set())
        started = time.monotonic()
        process, env = self.start(updater)
        logs = [self.logs / f"service-{port}.log" for port in (SERVICE_PORT, MIRROR_PORT)]
        while not any("GET /files/" in log.read_text() for log in logs):
            self.assertLess(time.monotonic() - started, 60, f"never asked for; log:\n"
                                                             f"{self.log_text()}")
            time.sleep(0.05)
        moved = self.root / "moved-installation"
        os.rename(self.install, moved)
        os.symlink(users, self.install)
        # The player is started by the folder's name, which now leads elsewhere: it may fail
        # to start, and then the error screen's Exit ends the run.
        if self.watch(process, env, Screen.has_exit_button, limit=120) is not None:
            self.assertEqual(self.exit_from_error_screen(process, env), 0)
        self.assertIsNotNone(process.poll(), "the run did not end")
        self.assertLess(time.monotonic() - started, 120)
        self.assertEqual(snapshot(users, set()), before, "written through the link")
        for name, content in self.release.items():
            self.assertEqual((moved / name).read_bytes(), content, name)

    def test_window_closed_while_a_huge_file_is_hashed(self):
        """A listed file of a terabyte whose installed copy has that size (holes), minutes of
        hashing: closing the window ends the run within seconds, starts no player and changes
        nothing outside the installation."""
        self.install = self.home / ".local/share/Brumewell"
        self.publish()
        name = "data/set0/blob0.bin"

        def listed_as_huge(case, files):
            entry_of(files, name)["size"] = 1 << 40
        edit_manifest(listed_as_huge)(self)
        updater = self.hostile_downloads_folder()
        huge = self.install / name
        huge.parent.mkdir(parents=True)
        with open(huge, "wb") as file:
            file.truncate(1 << 40)
        self.serve_case(None)
        skip = {self.install, self.logs, self.tree, self.root / "release", self.root / "faults.json"}
        before = snapshot(self.root, skip)
        process, env = self.start(updater)
        logs = [self.logs / f"service-{port}.log" for port in (SERVICE_PORT, MIRROR_PORT)]
        self.wait_for_text_in_any(logs, "GET /updater/check_update")
        time.sleep(2)  # the check is hashing by now, for minutes to come
        window = self.window(env)
        self.assertIsNotNone(window, f"no window; log:\n{self.log_text()}")
        closed = time.monotonic()
        base.close_window(base.DISPLAY.name, window)
        self.assertEqual(self.finish(process, 30), 0)
        self.assertLess(time.monotonic() - closed, 30)
        self.assertFalse((self.root / "player-argv").exists())
        self.assertEqual(snapshot(self.root, skip), before, "changed outside the installation")

    def wait_for_text_in_any(self, paths, text):
        for _ in range(1200):
            if any(path.exists() and text in path.read_text() for path in paths):
                return
            time.sleep(0.05)
        self.fail(f"{text!r} never appeared; log:\n{self.log_text()}")

    def test_vfat_installation(self):
        """On a case-blind file system the installation is right or refused, never wrong with
        the player started."""
        cases = [
            ("clean_release_on_vfat", None, None, None, on_vfat, "player", "startup result 1"),
            ("case_only_twins_on_vfat", None, edit_manifest(case_only_twin), None, on_vfat,
             "error", "two spellings of case: data/set0/blob0.bin and data/set0/BLOB0.BIN"),
        ]
        for case in cases:
            with self.subTest(case[0]):
                try:
                    self.run_case(*case)
                finally:
                    self.tearDown()
                    self.setUp()

    def test_hostile_cases(self):
        for case in CASES:
            with self.subTest(case[0]):
                try:
                    self.run_case(*case)
                finally:
                    self.tearDown()
                    self.setUp()


if __name__ == "__main__":
    unittest.main()
