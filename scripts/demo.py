"""Runs the demo of scripts/demo: a release published and served locally, the updater run
twice against it, screenshots of every screen it showed, and a short report."""

import argparse
import hashlib
import os
import random
import shutil
import signal
import subprocess
import sys
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
BUILD = ROOT / "build" / "demo"
CA = ROOT / "build" / "demo-ca"
SERVICE_PORT, MIRROR_PORT = 18443, 18444  # the demo build's service and fallback addresses

PLAYER = """#!/bin/sh
# The demo's player: tells what the updater handed over.
out="${BRUMEWELL_DEMO_PLAYER_OUT:-/dev/stdout}"
{
  echo "Brumewell player started from $0 with $# argument(s):"
  for argument in "$@"; do printf '  [%s]\\n' "$argument"; done
} > "$out"
"""


def make_release(folder):
    """A small release: the player in lib/, data in subfolders, a user-editable config."""
    shutil.rmtree(folder, ignore_errors=True)
    rng = random.Random(7)
    files = {"lib/Brumewell": PLAYER.encode(), "lib/README.txt": b"Brumewell demo release\n",
             "config/settings.ini": b"[video]\nquality=high\n",
             # The release carries the updater itself and its logging library.
             "BrumewellClient": (BUILD / "bin/BrumewellClient").read_bytes(),
             "lib/liblogging.so": (BUILD / "bin/liblogging.so").read_bytes()}
    for set_name, count, size in (("maps", 4, 900_000), ("textures", 6, 600_000),
                                  ("sounds", 3, 400_000)):
        for i in range(count):
            files[f"data/{set_name}/{set_name[:-1]}{i:02d}.pak"] = rng.randbytes(size)
    for name, content in files.items():
        path = folder / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(content)
    (folder / "lib/Brumewell").chmod(0o755)
    (folder / "BrumewellClient").chmod(0o755)
    return files


def start_service(tree, port, log, scenario=None):
    command = [sys.executable, str(ROOT / "tools/dev-service/serve.py"), "--root", str(tree),
               "--port", str(port), "--cert", str(CA / "server.pem"), "--key", str(CA / "server.key")]
    if scenario:
        command += ["--scenario", str(scenario)]
    process = subprocess.Popen(command, stdout=open(log, "w"), stderr=subprocess.STDOUT,
                               stdin=subprocess.PIPE)
    for _ in range(200):
        if "listening on" in Path(log).read_text():
            return process
        if process.poll() is not None:
            break
        time.sleep(0.05)
    sys.exit(f"demo: the dev service on port {port} did not start (see {log})")


def stop(process):
    if process and process.poll() is None:
        process.send_signal(signal.SIGTERM)
        try:
            process.wait(10)
        except subprocess.TimeoutExpired:
            process.kill()


def start_display():
    """The user's display, or a private Xvfb."""
    if os.environ.get("DISPLAY"):
        return os.environ["DISPLAY"], None
    for number in range(90, 140):
        if not Path(f"/tmp/.X11-unix/X{number}").exists() and not Path(f"/tmp/.X{number}-lock").exists():
            xvfb = subprocess.Popen(["Xvfb", f":{number}", "-screen", "0", "1280x800x24", "-nolisten", "tcp",
                                     "-noreset"],
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            for _ in range(100):
                if Path(f"/tmp/.X11-unix/X{number}").exists():
                    return f":{number}", xvfb
                time.sleep(0.05)
            stop(xvfb)
    sys.exit("demo: could not start Xvfb")


def window_id(env):
    result = subprocess.run(["xdotool", "search", "--name", "Brumewell Updater"], env=env,
                            capture_output=True, text=True)
    ids = result.stdout.split()
    return ids[0] if ids else None


def run_updater(updater, env, shots, prefix):
    """Runs the updater until it exits, saving a screenshot whenever the window changed."""
    client = subprocess.Popen([str(updater)], env=env)
    seen, count, started = set(), 0, time.monotonic()
    while client.poll() is None and time.monotonic() - started < 180:
        wid = window_id(env)
        if wid:
            shot = shots / f"{prefix}-{count:02d}.png"
            if subprocess.run(["import", "-silent", "-window", wid, str(shot)], env=env,
                              stderr=subprocess.DEVNULL).returncode == 0 and shot.exists():
                digest = hashlib.sha256(shot.read_bytes()).hexdigest()
                if digest in seen:
                    shot.unlink()
                else:
                    seen.add(digest)
                    count += 1
        time.sleep(0.25)
    if client.poll() is None:
        client.kill()
        sys.exit("demo: the updater did not finish within 3 minutes")
    return client.returncode, count


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--real-home", action="store_true",
                        help="install into the real ~/.local/share instead of build/demo/home")
    options = parser.parse_args()

    release, tree, shots, logs = BUILD / "release", BUILD / "tree", BUILD / "screenshots", BUILD / "logs"
    for folder in (tree, shots, logs):
        shutil.rmtree(folder, ignore_errors=True)
        folder.mkdir(parents=True)
    files = make_release(release)
    product = next((line.split("=", 1)[1] for line in (BUILD / "CMakeCache.txt").read_text().splitlines()
                    if line.startswith("BRUMEWELL_PRODUCT:")), "player-win")
    subprocess.run([str(BUILD / "bin/brumewell-publish"), "--release", str(release), "--out", str(tree),
                    "--product", product, "--branch", "release", "--files-url", f"https://localhost:{SERVICE_PORT}",
                    "--server", f"https://localhost:{SERVICE_PORT}", "--server", f"https://localhost:{MIRROR_PORT}",
                    "--may-be-modified", "config/*.ini", "--remove", "old/obsolete.dat",
                    "--signing-key", str(CA / "signing-key.pem")],
                   check=True, stdout=subprocess.DEVNULL)

    home = Path.home() if options.real_home else BUILD / "home"
    if not options.real_home:
        shutil.rmtree(home, ignore_errors=True)
    install = home / ".local/share/Brumewell"
    # A leftover of an older release, which this one removes.
    (install / "old").mkdir(parents=True, exist_ok=True)
    (install / "old/obsolete.dat").write_bytes(b"from an older release\n")
    (home / "Desktop").mkdir(parents=True, exist_ok=True)
    # The updater exactly where the build put it: its folder is no installation (no lib/), so
    # it installs per user, and it finds its logging library beside itself.
    updater = BUILD / "bin/BrumewellClient"
    received = BUILD / "player-received.txt"
    received.unlink(missing_ok=True)

    # Slow the downloads down so the progress screen can be seen.
    scenario = BUILD / "throttle.json"
    scenario.write_text('{"faults": [{"prefix": "/files/", "throttle": 700000}]}')
    display, xvfb = start_display()
    services = []
    try:
        services = [start_service(tree, SERVICE_PORT, logs / "service.log", scenario),
                    start_service(tree, MIRROR_PORT, logs / "mirror.log", scenario)]
        env = dict(os.environ, DISPLAY=display, HOME=str(home), BRUMEWELL_LOG_DIR=str(logs),
                   BRUMEWELL_DEMO_PLAYER_OUT=str(received))
        env.pop("LD_LIBRARY_PATH", None)
        for name in ("XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME"):
            env.pop(name, None)
        print(f"demo: running the updater on display {display} (first run)...")
        first_code, first_shots = run_updater(updater, env, shots, "first-run")
        downloads = sum("GET /files/" in line for log in ("service.log", "mirror.log")
                        for line in (logs / log).read_text().splitlines())
        print("demo: running it again (everything should be up to date)...")
        time.sleep(1)
        received_first = received.read_text() if received.exists() else "(nothing)\n"
        received.unlink(missing_ok=True)
        second_code, second_shots = run_updater(updater, env, shots, "second-run")
        downloads_again = sum("GET /files/" in line for log in ("service.log", "mirror.log")
                              for line in (logs / log).read_text().splitlines()) - downloads
    finally:
        for service in services:
            stop(service)
        stop(xvfb)

    time.sleep(0.5)
    installed = sorted(p for p in install.rglob("*") if p.is_file())
    print("\n=== Brumewell updater demo ===")
    print(f"installed into   {install}")
    for path in installed:
        print(f"  {path.relative_to(install)}  ({path.stat().st_size} bytes)")
    correct = all((install / name).read_bytes() == content for name, content in files.items())
    print(f"release files    {len(files)} published, {'all identical' if correct else 'NOT identical'}")
    print(f"removed          old/obsolete.dat: {'yes' if not (install / 'old/obsolete.dat').exists() else 'no'}")
    shortcut = home / "Desktop/Brumewell.desktop"
    print(f"shortcut         {shortcut if shortcut.exists() else '(none)'}")
    print(f"first run        exit code {first_code}, {downloads} downloads, {first_shots} screenshots")
    print(f"player received  {received_first.strip()}")
    second = received.read_text().strip() if received.exists() else "(nothing)"
    print(f"second run       exit code {second_code}, {downloads_again} downloads, {second_shots} screenshots")
    print(f"player received  {second}")
    print(f"screenshots      {shots}")
    print(f"log              {logs / 'updater.log'}")
    return 0 if first_code == 0 and second_code == 0 and correct and downloads_again == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
