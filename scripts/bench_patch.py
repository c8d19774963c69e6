"""The patch benchmark of scripts/bench --patch: a release, then a second one in which about
1 % of the bytes changed (edits scattered in the largest file, an insertion in the middle of
another, one new small file), installed over the first by the updater twice: once with the
list's chunk indexes (only the missing chunks are fetched by range) and once with the same
list without them (every changed file is fetched whole). Reported for each: bytes sent by
nginx, seconds from the start to the player's start, and CPU seconds."""

import hashlib
import json
import os
import random
import re
import shutil
import sys

import bench

EDIT_BYTES = 256 << 10
SENT = re.compile(r'" \d{3} (\d+) "')


def make_releases(folder, total):
    """v1: half of the bytes in one file, a quarter in another, the rest in 30 files of varied
    sizes. v2: v1 with 1 % of its bytes changed."""
    rng = random.Random(23)
    v1, v2 = folder / "v1", folder / "v2"
    for release in (v1, v2):
        shutil.rmtree(release, ignore_errors=True)
        (release / "lib").mkdir(parents=True)
        (release / "lib/Brumewell").write_text(bench.PLAYER)
        (release / "lib/Brumewell").chmod(0o755)
    largest, second = total // 2, total // 4
    rest = bench.file_sizes(total - largest - second, 30, rng)
    files = [("data/largest.pak", largest), ("data/second.pak", second)]
    files += [(f"data/set{i % 4}/file{i:03d}.pak", size) for i, size in enumerate(rest)]
    for name, size in files:
        (v1 / name).parent.mkdir(parents=True, exist_ok=True)
        bench.write_random(v1 / name, size)
    shutil.rmtree(v2)
    shutil.copytree(v1, v2)
    changed = total // 100
    # Scattered edits in the largest file: most of the change.
    inserted = min(1 << 20, changed // 8)
    new_file = min(512 << 10, changed // 16)
    edits = max(1, (changed - inserted - new_file) // EDIT_BYTES)
    with open(v2 / "data/largest.pak", "r+b") as out:
        for offset in sorted(rng.randrange(0, largest - EDIT_BYTES) for _ in range(edits)):
            out.seek(offset)
            out.write(rng.randbytes(EDIT_BYTES))
    # An insertion in the middle of the second file: everything after it moves.
    path = v2 / "data/second.pak"
    data = path.read_bytes()
    path.write_bytes(data[: second // 2] + rng.randbytes(inserted) + data[second // 2:])
    del data
    (v2 / "data/new.pak").write_bytes(rng.randbytes(new_file))
    return v1, v2, edits * EDIT_BYTES + inserted + new_file


def write_whole_list(tree):
    """v2's list without its chunk indexes, as branch "patch-whole": every file fetched whole."""
    folder = tree / "updater/check_update" / hashlib.md5(f"{bench.PRODUCT}_brumewell".encode()).hexdigest()
    listing = json.loads((folder / "patch-v2.json").read_text())
    for entry in listing["response"]["files"]:
        entry.pop("chunks", None)
    (folder / "patch-whole.json").write_text(json.dumps(listing))


def bytes_sent(log, start):
    with open(log, "rb") as lines:
        lines.seek(start)
        return sum(int(m.group(1)) for m in SENT.finditer(lines.read().decode(errors="replace")))


def run(options):
    data = bench.OUT / "patch-data"
    stamp = data / "stamp.json"
    wanted = {"size": options.size, "port": options.port,
              "publisher": (options.build / "bin/brumewell-publish").stat().st_mtime}
    tree = data / "tree"
    if stamp.exists() and json.loads(stamp.read_text()) == wanted:
        bench.say("reusing the generated releases in build/bench/patch-data")
    else:
        shutil.rmtree(data, ignore_errors=True)
        data.mkdir(parents=True)
        bench.say(f"generating a release of {options.size >> 20} MiB and a 1 % patch of it")
        v1, v2, changed = make_releases(data, options.size)
        bench.publish(options.build, v1, tree, "patch-v1", options.port)
        bench.publish(options.build, v2, tree, "patch-v2", options.port)
        write_whole_list(tree)
        (data / "changed.json").write_text(json.dumps(changed))
        stamp.write_text(json.dumps(wanted))
    changed = json.loads((data / "changed.json").read_text())
    folder = tree / "updater/check_update" / hashlib.md5(f"{bench.PRODUCT}_brumewell".encode()).hexdigest()
    listing = json.loads((folder / "patch-v2.json").read_text())
    release_bytes = sum(entry.get("size", 0) for entry in listing["response"]["files"])

    display, xvfb = bench.start_display()
    nginx = bench.start_nginx(tree, options.port)
    log = bench.OUT / "nginx/access.log"
    rounds = []
    try:
        updater = bench.Updater(options.build, display)
        home = updater.home("home-patch", True)
        install = home / ".local/share/Brumewell"
        if updater.run(home, ["--branch=patch-v1"]) is None:
            sys.exit("bench: the updater did not install the first release")
        pristine = updater.work / "patch-v1-installed"
        shutil.copytree(install, pristine, symlinks=True)
        # Round 0 warms up and is not counted: the first run after the first release's
        # install and copy was slower, whichever kind it was.
        for number in range(0, options.rounds + 1):
            bench.say(f"round {number} of {options.rounds} (load {bench.load_average()[0]:.1f})"
                      + (", not counted" if number == 0 else ""))
            record = {"load": bench.load_average()[0]}
            kinds = ("patch", "whole") if number % 2 else ("whole", "patch")
            for kind in kinds:
                shutil.rmtree(install)
                shutil.copytree(pristine, install, symlinks=True)
                # The copy's writeback, and the run before's, would otherwise go on during
                # the measured run, slowing whichever kind comes after the other's.
                os.sync()
                start = log.stat().st_size
                branch = "patch-v2" if kind == "patch" else "patch-whole"
                result = updater.run(home, [f"--branch={branch}"])
                if result is None:
                    sys.exit(f"bench: the updater did not install {branch} (see build/bench/run/logs)")
                result["bytes"] = bytes_sent(log, start)
                record[kind] = result
            bench.say("  by chunks {:.2f} s, {:.1f} MiB; whole files {:.2f} s, {:.1f} MiB".format(
                record["patch"]["seconds"], record["patch"]["bytes"] / (1 << 20),
                record["whole"]["seconds"], record["whole"]["bytes"] / (1 << 20)))
            if number > 0:
                rounds.append(record)
    finally:
        bench.stop_servers(nginx, xvfb)
        shutil.rmtree(bench.OUT / "run", ignore_errors=True)

    m = {kind: {field: bench.median([r[kind][field] for r in rounds])
                for field in ("seconds", "cpu", "bytes")} for kind in ("patch", "whole")}
    result = {"machine": bench.machine(), "options": {"size": options.size, "rounds": options.rounds},
              "release_bytes": release_bytes, "changed_bytes": changed, "rounds": rounds,
              "medians": m}
    (bench.OUT / "patch-result.json").write_text(json.dumps(result, indent=2) + "\n")

    def share(value):
        return f"{value / (1 << 20):.1f} MiB ({100 * value / release_bytes:.2f} % of the release)"

    print()
    print(f"Medians of {options.rounds} alternating rounds; a release of "
          f"{release_bytes / (1 << 20):.0f} MiB of which {share(changed)} changed.")
    print()
    print("| work | by chunks | whole files | ratio |")
    print("|---|---|---|---|")
    print(f"| bytes sent by nginx | {share(m['patch']['bytes'])} | {share(m['whole']['bytes'])} | "
          f"{bench.fmt(bench.ratio(m['patch']['bytes'], m['whole']['bytes']), '×')} |")
    print(f"| start → player started | {bench.fmt(m['patch']['seconds'])} | "
          f"{bench.fmt(m['whole']['seconds'])} | "
          f"{bench.fmt(bench.ratio(m['patch']['seconds'], m['whole']['seconds']), '×')} |")
    print(f"| CPU seconds | {bench.fmt(m['patch']['cpu'])} | {bench.fmt(m['whole']['cpu'])} | "
          f"{bench.fmt(bench.ratio(m['patch']['cpu'], m['whole']['cpu']), '×')} |")
    print()
    bench.say(f"written {bench.OUT / 'patch-result.json'}")
    return 0
