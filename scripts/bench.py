"""The benchmark of scripts/bench: the updater beside curl and md5sum, side by side, against a
private nginx serving a published release over TLS exactly as brumewell-publish configures it.

Measured in alternating rounds (the updater first in odd rounds, the raw tools first in even
ones) so that a change in the machine's load hits both:
- first install: the updater from its start until the player started, against
  `curl --parallel --parallel-max 2` of every file followed by `md5sum -c`, and against that
  curl alone (no check of what it wrote);
- up-to-date check: the updater over the installed release, against `sha256sum -c` of it (the
  published list gives sizes and SHA-256), and over the same release listed without SHA-256
  (checked by MD5) against `md5sum -c`;
- CPU seconds of the whole install, peak resident memory (with and without the pages of the
  GL driver's libraries), start-up until the first frame.
Measured once: the CPU share of an error screen left open, and a check of a manifest with
many entries (default 100,000)."""

import argparse
import hashlib
import json
import math
import os
import platform
import random
import re
import shutil
import signal
import statistics
import subprocess
import sys
import threading
import time
from datetime import datetime
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
OUT = ROOT / "build" / "bench"
CA = ROOT / "build" / "bench-ca"

PLAYER = """#!/bin/sh
# The benchmark's player: writes the moment it started.
date +%s.%N > "${BRUMEWELL_BENCH_PLAYER_OUT:-/dev/null}"
"""

# Mappings whose resident pages belong to the software GL driver.
# Threads that only draw: the software OpenGL driver's and the window's render thread.
DRAWING_THREAD = re.compile(r"^(llvmpipe-\d+|BW Render)$")
GL_LIBRARY = re.compile(r"(_dri\.so|libgallium|libLLVM|libGLX|libGL\.|libEGL|libglapi|libOpenGL)")


def parse_size(text):
    units = {"K": 1 << 10, "M": 1 << 20, "G": 1 << 30}
    text = text.strip().upper().rstrip("B").rstrip("I")
    if text and text[-1] in units:
        return int(float(text[:-1]) * units[text[-1]])
    return int(text)


def say(text):
    print(f"bench: {text}", flush=True)


# --- the release -------------------------------------------------------------------------

def file_sizes(total, count, rng):
    """A few large files (70% of the bytes) and many small ones of varied sizes."""
    large = max(1, min(4, count // 10))
    small = count - large
    large_bytes = int(total * 0.7) if small else total
    sizes = [large_bytes // large] * large
    sizes[0] += large_bytes - sum(sizes)
    if small:
        weights = [rng.uniform(0.2, 1.8) for _ in range(small)]
        scale = (total - large_bytes) / sum(weights)
        sizes += [max(1, int(w * scale)) for w in weights]
        sizes[-1] += total - sum(sizes)
    return sizes


def write_random(path, size):
    with open(path, "wb") as out:
        left = size
        while left:
            chunk = min(left, 8 << 20)
            out.write(os.urandom(chunk))
            left -= chunk


# Generated text: letters drawn independently with English-like frequencies (weights out of
# 256), so its compressibility is known: about its entropy, TEXT_BITS bits a byte, once coded.
TEXT_WEIGHTS = {" ": 40, "e": 26, "t": 19, "a": 17, "o": 16, "i": 15, "n": 15, "s": 13,
                "h": 13, "r": 12, "d": 9, "l": 8, "u": 6, "c": 6, "m": 6, "w": 5, "f": 5,
                "g": 4, "y": 4, "p": 4, "b": 3, "v": 2, "k": 2, "\n": 3, ",": 2, ".": 1}
TEXT_TABLE = bytes(ord(c) for c, weight in TEXT_WEIGHTS.items() for _ in range(weight))
assert len(TEXT_TABLE) == 256
TEXT_BITS = -sum(w / 256 * math.log2(w / 256) for w in TEXT_WEIGHTS.values())


def write_text(path, size, rng):
    with open(path, "wb") as out:
        left = size
        while left:
            chunk = min(left, 8 << 20)
            out.write(rng.randbytes(chunk).translate(TEXT_TABLE))
            left -= chunk


def make_release(folder, total, count, content="random", build=None):
    """Random files (incompressible), or with content "compressible" three files in four of
    generated text, every fourth random (as media would be), and this build's own binaries."""
    shutil.rmtree(folder, ignore_errors=True)
    (folder / "lib").mkdir(parents=True)
    (folder / "lib/Brumewell").write_text(PLAYER)
    (folder / "lib/Brumewell").chmod(0o755)
    rng = random.Random(14)
    for i, size in enumerate(file_sizes(total, count, rng)):
        path = folder / f"data/set{i % 8}/file{i:05d}.pak"
        path.parent.mkdir(parents=True, exist_ok=True)
        if content == "compressible" and i % 4 != 3:
            write_text(path.with_suffix(".txt"), size, rng)
        else:
            write_random(path, size)
    if content == "compressible":
        (folder / "data/binaries").mkdir()
        for name in ("BrumewellClient", "liblogging.so", "brumewell-publish"):
            shutil.copyfile(build / "bin" / name, folder / "data/binaries" / name)


def zstd_sizes(release):
    """The release's files' size and what `zstd -3` of each file totals."""
    plain = packed = 0
    for path in sorted(release.rglob("*")):
        if path.is_file():
            plain += path.stat().st_size
            zstd = subprocess.run(["zstd", "-3", "-q", "-c", str(path)], stdout=subprocess.PIPE,
                                  check=True)
            packed += len(zstd.stdout)
    return {"files": plain, "zstd3": packed}


def make_many(folder, entries):
    """A release of many tiny files: the check's bookkeeping, not its hashing, is measured."""
    shutil.rmtree(folder, ignore_errors=True)
    (folder / "lib").mkdir(parents=True)
    (folder / "lib/Brumewell").write_text(PLAYER)
    (folder / "lib/Brumewell").chmod(0o755)
    for i in range(entries - 1):
        path = folder / f"m{i // 1000:03d}/e{i:06d}.dat"
        if i % 1000 == 0:
            path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(b"%d\n" % i)


def build_product(build):
    """The product the updater of a build folder asks for (its BRUMEWELL_PRODUCT)."""
    for line in (build / "CMakeCache.txt").read_text().splitlines():
        if line.startswith("BRUMEWELL_PRODUCT:"):
            return line.split("=", 1)[1]
    return "player-win"


PRODUCT = "player-win"  # set by main() to the product of the build under test


def publish(build, release, tree, branch, port, extra=()):
    subprocess.run([str(build / "bin/brumewell-publish"), "--release", str(release), "--out",
                    str(tree), "--product", build_product(build), "--branch", branch, "--files-url", f"https://localhost:{port}",
                    "--server", f"https://localhost:{port}", "--quiet", *extra],
                   check=True, stdout=subprocess.DEVNULL)


def prepare_data(options):
    """The release, the many-entry release and their tree; kept between runs of equal options."""
    data = OUT / "data"
    stamp = data / "stamp.json"
    wanted = {"size": options.size, "files": options.files, "entries": options.manifest_entries,
              "content": options.content,
              "port": options.port, "publisher": (options.build / "bin/brumewell-publish").stat().st_mtime}
    if stamp.exists() and json.loads(stamp.read_text()) == wanted:
        say("reusing the generated releases in build/bench/data")
        return data
    shutil.rmtree(data, ignore_errors=True)
    data.mkdir(parents=True)
    say(f"generating a release of {options.size >> 20} MiB in {options.files} files "
        f"({options.content})")
    make_release(data / "release", options.size, options.files, options.content, options.build)
    (data / "zstd.json").write_text(json.dumps(zstd_sizes(data / "release")))
    publish(options.build, data / "release", data / "tree", "release", options.port)
    if options.manifest_entries:
        say(f"generating a release of {options.manifest_entries} entries")
        make_many(data / "many", options.manifest_entries)
        publish(options.build, data / "many", data / "tree", "many", options.port)
    stamp.write_text(json.dumps(wanted))
    return data


# --- processes ---------------------------------------------------------------------------

class Run:
    """A child process whose resource use is read with wait4 and, meanwhile, from /proc."""

    def __init__(self, command, env=None, cwd=None, stdout=subprocess.DEVNULL, sample=False):
        self.start = time.time()
        self.process = subprocess.Popen(command, env=env, cwd=cwd, stdout=stdout,
                                        stderr=subprocess.DEVNULL)
        self.peak_total = self.peak_without_gl = self.peak_gl = 0
        self.thread_ticks = {}  # thread id -> (name, CPU ticks when last seen)
        self.rusage = None
        self.end = None
        self._stop = threading.Event()
        self._sampler = None
        if sample:
            self._sampler = threading.Thread(target=self._sample, daemon=True)
            self._sampler.start()

    def _sample(self):
        path = f"/proc/{self.process.pid}/smaps"
        while not self._stop.is_set():
            total = gl = 0
            name = ""
            try:
                with open(path) as smaps:
                    for line in smaps:
                        if line[0] in "0123456789abcdef" and "-" in line.split(" ", 1)[0]:
                            fields = line.split()
                            name = fields[5] if len(fields) > 5 else ""
                        elif line.startswith("Rss:"):
                            kib = int(line.split()[1])
                            total += kib
                            if GL_LIBRARY.search(name):
                                gl += kib
            except (OSError, ValueError):
                pass
            self._sample_threads()
            if total:
                self.peak_total = max(self.peak_total, total)
                self.peak_gl = max(self.peak_gl, gl)
                self.peak_without_gl = max(self.peak_without_gl, total - gl)
            self._stop.wait(0.1)

    def _sample_threads(self):
        tasks = Path(f"/proc/{self.process.pid}/task")
        try:
            for task in tasks.iterdir():
                try:
                    name = (task / "comm").read_text().strip()
                    self.thread_ticks[task.name] = (name, cpu_ticks_of(task / "stat"))
                except (OSError, ValueError, IndexError):
                    pass
        except OSError:
            pass

    @property
    def drawing_cpu(self):
        """CPU seconds of the drawing threads, as last sampled (up to 0.1 s late)."""
        ticks = sum(t for name, t in self.thread_ticks.values() if DRAWING_THREAD.match(name))
        return ticks / os.sysconf("SC_CLK_TCK")

    def wait(self, timeout=None):
        deadline = None if timeout is None else time.time() + timeout
        while True:
            pid, status, rusage = os.wait4(self.process.pid, os.WNOHANG)
            if pid:
                break
            if deadline and time.time() > deadline:
                self.process.kill()
                pid, status, rusage = os.wait4(self.process.pid, 0)
                self.end = None
                self._finish(status, rusage)
                return False
            time.sleep(0.005)
        self.end = time.time()
        self._finish(status, rusage)
        return True

    def _finish(self, status, rusage):
        self._stop.set()
        if self._sampler:
            self._sampler.join()
        self.process.returncode = os.waitstatus_to_exitcode(status)
        self.rusage = rusage

    @property
    def cpu(self):
        return self.rusage.ru_utime + self.rusage.ru_stime

    @property
    def maxrss_mib(self):
        return self.rusage.ru_maxrss / 1024


def start_display():
    read, write = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1280x1024x24",
                             "-nolisten", "tcp", "-noreset"], pass_fds=(write,),
                            stderr=subprocess.DEVNULL)
    os.close(write)
    number = b""
    while not number.endswith(b"\n"):
        chunk = os.read(read, 16)
        if not chunk:
            sys.exit("bench: Xvfb did not start")
        number += chunk
    os.close(read)
    return ":" + number.decode().strip(), xvfb


def nginx_config(tree, port, folder, extra_site=""):
    """The publisher's server block, on the benchmark's port and certificate, in an nginx
    instance of its own with Debian's stock http settings (and any further server blocks)."""
    site = (tree / "nginx.conf").read_text()
    site = site.replace("    listen 443 ssl;\n", f"    listen 127.0.0.1:{port} ssl;\n")
    site = site.replace("    listen [::]:443 ssl;\n", f"    listen [::1]:{port} ssl;\n")
    site = site.replace("/etc/nginx/brumewell/fullchain.pem", str(CA / "server.pem"))
    site = site.replace("/etc/nginx/brumewell/privkey.pem", str(CA / "server.key"))
    (folder / "site.conf").write_text(site + extra_site)
    user = "user root;\n" if os.geteuid() == 0 else ""
    (folder / "nginx.conf").write_text(f"""{user}worker_processes auto;
pid {folder}/nginx.pid;
error_log {folder}/error.log;
events {{ worker_connections 768; }}
http {{
    sendfile on;
    tcp_nopush on;
    types_hash_max_size 2048;
    include /etc/nginx/mime.types;
    default_type application/octet-stream;
    ssl_protocols TLSv1.2 TLSv1.3;
    ssl_prefer_server_ciphers on;
    access_log {folder}/access.log;
    client_body_temp_path {folder}/body;
    proxy_temp_path {folder}/proxy;
    fastcgi_temp_path {folder}/fastcgi;
    uwsgi_temp_path {folder}/uwsgi;
    scgi_temp_path {folder}/scgi;
    include {folder}/site.conf;
}}
""")


def stop_servers(nginx, xvfb):
    nginx.send_signal(signal.SIGQUIT)
    try:
        nginx.wait(10)
    except subprocess.TimeoutExpired:
        nginx.kill()
    xvfb.terminate()
    xvfb.wait(10)


def start_nginx(tree, port, extra_site=""):
    folder = OUT / "nginx"
    shutil.rmtree(folder, ignore_errors=True)
    folder.mkdir(parents=True)
    nginx_config(tree, port, folder, extra_site)
    process = subprocess.Popen(["nginx", "-p", str(folder), "-c", str(folder / "nginx.conf"),
                                "-g", "daemon off;"], stderr=subprocess.DEVNULL)
    for _ in range(100):
        probe = subprocess.run(["curl", "-sS", "--cacert", str(CA / "ca.pem"),
                                f"https://localhost:{port}/"], capture_output=True)
        if probe.returncode == 0:
            return process
        if process.poll() is not None:
            break
        time.sleep(0.1)
    sys.exit(f"bench: nginx did not start (see {folder / 'error.log'})")


# --- the measured runs -------------------------------------------------------------------

class Updater:
    def __init__(self, build, display):
        self.work = OUT / "run"
        shutil.rmtree(self.work, ignore_errors=True)
        download = self.work / "download"
        download.mkdir(parents=True)
        # As the build lays it out, the logging library beside it: no lib/, so it installs
        # per user.
        self.exe = download / "BrumewellClient"
        shutil.copy2(build / "bin/BrumewellClient", self.exe)
        shutil.copy2(build / "bin/liblogging.so", download / "liblogging.so")
        self.display = display

    def env(self, home, logs, player_out):
        env = dict(os.environ, DISPLAY=self.display, HOME=str(home), BRUMEWELL_LOG_DIR=str(logs),
                   BRUMEWELL_BENCH_PLAYER_OUT=str(player_out), LIBGL_ALWAYS_SOFTWARE="1")
        env.pop("LD_LIBRARY_PATH", None)
        for name in ("XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_RUNTIME_DIR"):
            env.pop(name, None)
        return env

    def home(self, name, fresh):
        home = self.work / name
        if fresh:
            shutil.rmtree(home, ignore_errors=True)
        (home / "Desktop").mkdir(parents=True, exist_ok=True)
        return home

    def run(self, home, arguments=(), timeout=900):
        """One run until the updater exited: seconds until the player started, and more."""
        logs = self.work / "logs"
        shutil.rmtree(logs, ignore_errors=True)
        logs.mkdir()
        player_out = self.work / "player-started"
        player_out.unlink(missing_ok=True)
        run = Run([str(self.exe), *arguments], env=self.env(home, logs, player_out), sample=True)
        finished = run.wait(timeout)
        if not finished or not player_out.exists():
            return None
        player = float(player_out.read_text())
        result = {"seconds": player - run.start, "cpu": run.cpu,
                  "cpu_without_drawing": run.cpu - run.drawing_cpu, "maxrss_mib": run.maxrss_mib,
                  "peak_mib": run.peak_total / 1024, "peak_without_gl_mib": run.peak_without_gl / 1024,
                  "gl_mib": run.peak_gl / 1024}
        first = first_frame_time(logs / "updater.log")
        if first is not None:
            result["first_frame"] = first - run.start
        return result

    def idle(self, seconds):
        """The error screen (a branch the service does not know) left open: CPU cores used."""
        home = self.home("home-idle", True)
        logs = self.work / "logs-idle"
        shutil.rmtree(logs, ignore_errors=True)
        logs.mkdir()
        run = Run([str(self.exe), "--branch=bench-missing"],
                  env=self.env(home, logs, self.work / "no-player"))
        time.sleep(6)  # three failed version checks and the error screen
        before, start = cpu_ticks(run.process.pid), time.time()
        time.sleep(seconds)
        after, end = cpu_ticks(run.process.pid), time.time()
        run.process.send_signal(signal.SIGTERM)
        run.wait(10)  # killed when it does not end by then
        ticks = os.sysconf("SC_CLK_TCK")
        return (after - before) / ticks / (end - start)


def cpu_ticks_of(stat):
    fields = Path(stat).read_text().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])


def cpu_ticks(pid):
    return cpu_ticks_of(f"/proc/{pid}/stat")


def first_frame_time(log):
    """The moment of the first frame, from the log line the window writes then."""
    if not log.exists():
        return None
    for line in log.read_text(errors="replace").splitlines():
        if "first frame drawn" in line:
            stamp = line.split(" ", 1)[0].rstrip("Z")
            try:
                return datetime.fromisoformat(stamp + "+00:00").timestamp()
            except ValueError:
                return None
    return None


def manifest_entries(tree, branch):
    listing = json.loads((tree / f"updater/check_update/{PRODUCT}/{branch}.json").read_text())
    return [entry for entry in listing["response"]["files"] if not entry["should_be_removed"]]


def write_md5_list(tree):
    """The release's list without its SHA-256 digests, as branch "md5" (whose product name is
    the updater's for every branch but the default one): checked by MD5."""
    lists = tree / "updater/check_update"
    listing = json.loads((lists / f"{PRODUCT}/release.json").read_text())
    for entry in listing["response"]["files"]:
        entry.pop("sha256", None)
    folder = lists / hashlib.md5(f"{PRODUCT}_brumewell".encode()).hexdigest()
    folder.mkdir(parents=True, exist_ok=True)
    (folder / "md5.json").write_text(json.dumps(listing))


def raw_install(entries, folder, port):
    shutil.rmtree(folder, ignore_errors=True)
    folder.mkdir(parents=True)
    config = OUT / "curl.config"
    with open(config, "w") as out:
        for entry in entries:
            out.write(f'url = "{entry["url"]}"\noutput = "{folder / entry["filename"]}"\n')
    sums = OUT / "md5sums"
    sums.write_text("".join(f'{entry["md5"]}  {entry["filename"]}\n' for entry in entries))
    (OUT / "sha256sums").write_text(
        "".join(f'{entry["sha256"]}  {entry["filename"]}\n' for entry in entries))
    start = time.time()
    curl = Run(["curl", "-sS", "--fail", "--parallel", "--parallel-max", "2", "--create-dirs",
                "--cacert", str(CA / "ca.pem"), "-K", str(config)])
    curl.wait()
    md5 = Run(["md5sum", "--quiet", "-c", str(sums)], cwd=folder)
    md5.wait()
    if curl.process.returncode or md5.process.returncode:
        sys.exit("bench: curl or md5sum failed")
    return {"seconds": md5.end - start, "curl_seconds": curl.end - start,
            "cpu": curl.cpu + md5.cpu, "curl_cpu": curl.cpu,
            "maxrss_mib": max(curl.maxrss_mib, md5.maxrss_mib)}


def raw_check(folder, tool="md5sum"):
    start = time.time()
    check = Run([tool, "--quiet", "-c", str(OUT / tool.replace("sum", "sums"))], cwd=folder)
    check.wait()
    if check.process.returncode:
        sys.exit(f"bench: {tool} found a difference")
    return {"seconds": check.end - start, "cpu": check.cpu}


SENT = re.compile(r'" \d{3} (\d+) "')


def bytes_sent(log, start):
    """The body bytes nginx logged as sent since offset `start` of its access log."""
    with open(log, "rb") as lines:
        lines.seek(start)
        return sum(int(m.group(1)) for m in SENT.finditer(lines.read().decode(errors="replace")))


# --- report ------------------------------------------------------------------------------

def median(values):
    values = [v for v in values if v is not None]
    return statistics.median(values) if values else None


def fmt(value, unit="s", digits=2):
    return "—" if value is None else f"{value:.{digits}f} {unit}".strip()


def mib(value):
    return "—" if value is None else f"{value / (1 << 20):.1f} MiB"


def ratio(a, b):
    return None if a is None or b is None or b == 0 else a / b


def load_average():
    return [float(x) for x in Path("/proc/loadavg").read_text().split()[:3]]


def machine():
    model = ""
    for line in Path("/proc/cpuinfo").read_text().splitlines():
        if line.startswith("model name"):
            model = line.split(":", 1)[1].strip()
            break
    return {"cpu": model, "cores": os.cpu_count(), "kernel": platform.release(),
            "memory_gib": round(os.sysconf("SC_PAGE_SIZE") * os.sysconf("SC_PHYS_PAGES") / (1 << 30), 1)}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", type=Path, default=OUT / "release")
    parser.add_argument("--size", type=parse_size, default=parse_size("1G"),
                        help="bytes in the release (suffix K, M or G); default 1G")
    parser.add_argument("--files", type=int, default=200, help="files in the release; default 200")
    parser.add_argument("--rounds", type=int, default=3, help="alternating rounds; default 3")
    parser.add_argument("--manifest-entries", type=int, default=100000,
                        help="entries of the large-manifest check (0 skips it); default 100000")
    parser.add_argument("--content", choices=("random", "compressible"), default="random",
                        help="what the release's files hold: random bytes (default), or three "
                             "files in four of generated text (%.1f bits a byte), every fourth "
                             "random, and this build's own binaries" % TEXT_BITS)
    parser.add_argument("--idle-seconds", type=float, default=10.0)
    parser.add_argument("--port", type=int, default=18453, help="nginx port (the build's service port)")
    parser.add_argument("--skip-build", action="store_true", help=argparse.SUPPRESS)
    parser.add_argument("--patch", action="store_true",
                        help="instead: one file changed in several ways, installed over its old "
                             "version, beside zsync, casync and xdelta3")
    parser.add_argument("--sizes", choices=("full", "small"), default="full",
                        help="with --patch: the sizes of the changed files (small: 16 and 8 MiB "
                             "instead of 256 and 32 MiB, for a quick run)")
    parser.add_argument("--rows", default="",
                        help="with --patch: the rows to run, comma-separated (default all: "
                             "edits64k,edits8k,shift,archive,tail,library,new)")
    parser.add_argument("--library", choices=("debian", "builds"), default="debian",
                        help="with --patch: the library pair from two Debian package versions "
                             "(default; two builds of BrumewellClient when only one is to be had), "
                             "or two builds of BrumewellClient")
    parser.add_argument("--fetch-library", action="store_true",
                        help="with --patch: only fetch the library pair's packages (apt-get "
                             "download, outside any network namespace) and end")
    parser.add_argument("--library-base", default="HEAD~20",
                        help="with --patch: the commit of the older BrumewellClient build")
    options = parser.parse_args()
    options.build = options.build.resolve()
    global PRODUCT
    PRODUCT = build_product(options.build)
    OUT.mkdir(parents=True, exist_ok=True)
    if options.patch:
        import bench_patch
        if options.fetch_library:
            return bench_patch.fetch_library()
        return bench_patch.run(options)

    data = prepare_data(options)
    tree = data / "tree"
    entries = manifest_entries(tree, "release")
    write_md5_list(tree)
    load_start = load_average()
    display, xvfb = start_display()
    nginx = start_nginx(tree, options.port)
    log = OUT / "nginx/access.log"
    sizes = json.loads((data / "zstd.json").read_text())
    rounds = []
    idle = many = None
    try:
        updater = Updater(options.build, display)
        raw_folder = OUT / "run/raw"
        for number in range(1, options.rounds + 1):
            say(f"round {number} of {options.rounds} (load {load_average()[0]:.1f})")
            record = {"load": load_average()[0]}

            def ours():
                home = updater.home("home", True)
                start = log.stat().st_size
                record["install"] = updater.run(home)
                if record["install"]:
                    record["install"]["bytes"] = bytes_sent(log, start)
                record["check"] = updater.run(home)
                record["check_md5"] = updater.run(home, ["--branch=md5"])

            def theirs():
                start = log.stat().st_size
                record["raw_install"] = raw_install(entries, raw_folder, options.port)
                record["raw_install"]["bytes"] = bytes_sent(log, start)
                record["raw_check_sha256"] = raw_check(raw_folder, "sha256sum")
                record["raw_check"] = raw_check(raw_folder)

            for step in ((ours, theirs) if number % 2 else (theirs, ours)):
                step()
            if None in (record["install"], record["check"], record["check_md5"]):
                sys.exit("bench: the updater did not start the player (see build/bench/run/logs)")
            say("  updater install {:.2f} s, check {:.2f} s (by MD5 {:.2f} s); curl+md5sum {:.2f} s "
                "(curl alone {:.2f} s), sha256sum {:.2f} s, md5sum {:.2f} s".format(
                    record["install"]["seconds"], record["check"]["seconds"],
                    record["check_md5"]["seconds"], record["raw_install"]["seconds"],
                    record["raw_install"]["curl_seconds"],
                    record["raw_check_sha256"]["seconds"], record["raw_check"]["seconds"]))
            rounds.append(record)
        say(f"idle screen for {options.idle_seconds:.0f} s")
        idle = updater.idle(options.idle_seconds)
        if options.manifest_entries:
            say(f"check of a {options.manifest_entries}-entry manifest")
            home = updater.home("home-many", True)
            install = home / ".local/share/Brumewell"
            shutil.copytree(data / "many", install)
            many = updater.run(home, ["--branch=many"], timeout=900)
    finally:
        stop_servers(nginx, xvfb)
        shutil.rmtree(OUT / "run", ignore_errors=True)

    def series(kind, field):
        return [r[kind].get(field) for r in rounds]

    m = {kind: {field: median(series(kind, field)) for field in rounds[0][kind]}
         for kind in ("install", "check", "check_md5", "raw_install", "raw_check_sha256",
                      "raw_check")}
    result = {
        "machine": machine(), "load_start": load_start, "load_end": load_average(),
        "options": {"size": options.size, "files": options.files, "rounds": options.rounds,
                    "manifest_entries": options.manifest_entries, "content": options.content},
        "rounds": rounds, "medians": m,
        "ratios": {"install": ratio(m["install"]["seconds"], m["raw_install"]["seconds"]),
                   "install_vs_curl": ratio(m["install"]["seconds"],
                                            m["raw_install"]["curl_seconds"]),
                   "check": ratio(m["check"]["seconds"], m["raw_check_sha256"]["seconds"]),
                   "check_md5": ratio(m["check_md5"]["seconds"], m["raw_check"]["seconds"]),
                   "install_cpu": ratio(m["install"]["cpu"], m["raw_install"]["cpu"]),
                   "install_cpu_without_drawing": ratio(m["install"]["cpu_without_drawing"],
                                                        m["raw_install"]["cpu"])},
        "idle_cores": idle, "release_sizes": sizes,
        "manifest_check_seconds": many["seconds"] if many else None,
    }
    (OUT / "result.json").write_text(json.dumps(result, indent=2) + "\n")

    r = result["ratios"]
    size = f"{options.size / (1 << 20):.0f} MiB in {options.files} files"
    rows = [
        (f"first install of {size}, start → player started", fmt(m["install"]["seconds"]),
         fmt(m["raw_install"]["seconds"]) + " (curl + md5sum -c)", fmt(r["install"], "×")),
        ("the same against curl alone (nothing checked)", fmt(m["install"]["seconds"]),
         fmt(m["raw_install"]["curl_seconds"]) + " (curl)", fmt(r["install_vs_curl"], "×")),
        ("up-to-date check by size and SHA-256, start → player started",
         fmt(m["check"]["seconds"]), fmt(m["raw_check_sha256"]["seconds"]) + " (sha256sum -c)",
         fmt(r["check"], "×")),
        ("up-to-date check by MD5 (a list without SHA-256), start → player started",
         fmt(m["check_md5"]["seconds"]), fmt(m["raw_check"]["seconds"]) + " (md5sum -c)",
         fmt(r["check_md5"], "×")),
        ("CPU seconds of the install", fmt(m["install"]["cpu"]), fmt(m["raw_install"]["cpu"]),
         fmt(r["install_cpu"], "×")),
        ("the same without the drawing threads (software OpenGL, render thread)",
         fmt(m["install"]["cpu_without_drawing"]), fmt(m["raw_install"]["cpu"]),
         fmt(r["install_cpu_without_drawing"], "×")),
        (f"bytes sent in the first install (the files: {mib(sizes['files'])}; zstd -3 of each: "
         f"{mib(sizes['zstd3'])})", mib(m["install"]["bytes"]), mib(m["raw_install"]["bytes"]),
         fmt(ratio(m["install"]["bytes"], m["raw_install"]["bytes"]), "×")),
        ("start-up to the first frame", fmt(m["install"].get("first_frame")), "—", "—"),
        ("peak resident memory (without the GL driver's libraries)",
         f'{fmt(m["install"]["maxrss_mib"], "MiB", 0)} ({fmt(m["install"]["peak_without_gl_mib"], "MiB", 0)})',
         fmt(m["raw_install"]["maxrss_mib"], "MiB", 0), "—"),
        ("error screen left open, CPU per second", fmt(idle, "of a core", 3), "—", "—"),
        (f"check of a {options.manifest_entries}-entry manifest",
         fmt(result["manifest_check_seconds"]) if options.manifest_entries else "skipped", "—", "—"),
    ]
    print()
    print(f"Medians of {options.rounds} alternating rounds; {result['machine']['cores']} cores "
          f"({result['machine']['cpu']}); load average {load_start[0]:.1f} at the start, "
          f"{result['load_end'][0]:.1f} at the end.")
    print()
    print("| work | the updater | the raw tools | ratio |")
    print("|---|---|---|---|")
    for row in rows:
        print("| " + " | ".join(row) + " |")
    print()
    sent = m["install"]["bytes"]
    print(f"Bytes sent by the updater in the first install: {mib(sent)}, "
          f"{100 * sent / sizes['files']:.1f} % of the files' {mib(sizes['files'])} and "
          f"{100 * sent / sizes['zstd3']:.1f} % of what zstd -3 of each file totals "
          f"({mib(sizes['zstd3'])}, {100 * sizes['zstd3'] / sizes['files']:.1f} % of the files).")
    print()
    say(f"written {OUT / 'result.json'}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
