"""The patch benchmark of scripts/bench --patch: one file changed in one of several ways (the
rows below), each published as a release of its own and installed by the updater over the
older version, beside the tools that do the same job over HTTP from the same nginx:
- the updater with the list as published, and with the same list stripped of everything but
  the whole file (the plain download it has to beat);
- zsync (zsyncmake, then zsync with the old file as its seed);
- casync (casync make into a chunk store, then casync extract --seed with the old file);
- xdelta3 (a delta made on the server from both versions: its size is a lower bound).
Bytes are what nginx sent (from its access log, control files such as .zsync and .caibx and
the updater's list and chunk index included), as a share of the new file's size; seconds and
CPU seconds of the whole client run. Medians of --rounds rounds in rotating order.

Every data set is generated from a fixed seed, except the library pair: two versions of a
Debian package fetched with apt-get download (or, where only one is to be had, two builds of
this project's own executable)."""

import functools
import hashlib
import json
import os
import random
import shutil
import subprocess
import sys
import tarfile
import time
from pathlib import Path

import bench

KIB, MIB = 1 << 10, 1 << 20
# Bump when a generator changes, so cached data sets are made again.
GENERATION = 2
LIBRARY_PACKAGE, LIBRARY_FILE = "libssl3", "libcrypto.so.3"
TOOLS = ("zsync", "casync")


# --- the data sets -----------------------------------------------------------------------

def random_bytes(rng, size):
    """Seeded random bytes, made in pieces (getrandbits takes no more at once)."""
    return b"".join(rng.randbytes(min(8 * MIB, size - at)) for at in range(0, size, 8 * MIB))


def scattered_edits(size, count, length):
    def make(old, new, rng, _options):
        data = bytearray(random_bytes(rng, size))
        old.write_bytes(data)
        # One edit in each of `count` equal stretches: scattered, never overlapping.
        stretch = size // count
        for i in range(count):
            at = i * stretch + rng.randrange(0, stretch - length)
            data[at:at + length] = rng.randbytes(length)
        new.write_bytes(data)
    return make


def shifted(size):
    def make(old, new, rng, _options):
        data = random_bytes(rng, size)
        old.write_bytes(data)
        cut, insert = size // 3, 2 * size // 3
        new.write_bytes(data[:cut] + data[cut + MIB:insert] + rng.randbytes(MIB) + data[insert:])
    return make


def tail_changed(size):
    def make(old, new, rng, _options):
        data = random_bytes(rng, size)
        old.write_bytes(data)
        new.write_bytes(data[:-100] + rng.randbytes(100))
    return make


def entirely_new(size):
    def make(old, new, rng, _options):
        old.write_bytes(random_bytes(rng, size))
        new.write_bytes(random_bytes(rng, size))
    return make


def archive(size):
    """A tar of members of 256 KiB to 1.75 MiB; the new one with 5 members replaced (same
    names and sizes, new content), 3 added at random places and 2 that swapped places."""
    def write_tar(path, members):
        with tarfile.open(path, "w", format=tarfile.GNU_FORMAT) as tar:
            for name, data in members:
                info = tarfile.TarInfo(name)
                info.size, info.mtime, info.mode = len(data), 1700000000, 0o644
                tar.addfile(info, _Reader(data))

    def make(old, new, rng, _options):
        members, total = [], 0
        while total < size:
            length = rng.randrange(256 * KIB, 1792 * KIB)
            members.append((f"assets/{len(members):04d}.bin", rng.randbytes(length)))
            total += length
        write_tar(old, members)
        changed = list(members)
        for i in rng.sample(range(len(changed)), 5):
            changed[i] = (changed[i][0], rng.randbytes(len(changed[i][1])))
        for n in range(3):
            at = rng.randrange(0, len(changed) + 1)
            changed.insert(at, (f"assets/added{n}.bin", rng.randbytes(rng.randrange(256 * KIB, 1792 * KIB))))
        i, j = rng.sample([k for k, (name, _) in enumerate(changed) if "added" not in name], 2)
        changed[i], changed[j] = changed[j], changed[i]
        write_tar(new, changed)
    return make


class _Reader:
    def __init__(self, data):
        self.data, self.at = data, 0

    def read(self, size=-1):
        end = len(self.data) if size < 0 else self.at + size
        piece, self.at = self.data[self.at:end], min(end, len(self.data))
        return piece


DEBS = "patch-debs"


def fetch_library_packages(download=True):
    """The two newest versions of the library's package, as (version, .deb) newest first:
    from build/bench/patch-debs, fetched there with apt-get download when missing (which needs
    the archive: a bench in a network namespace of its own finds only what an earlier run
    outside it fetched, see --fetch-library)."""
    debs = bench.OUT / DEBS
    debs.mkdir(parents=True, exist_ok=True)
    fetched = []
    for version in package_versions(LIBRARY_PACKAGE):
        pattern = f"{LIBRARY_PACKAGE}_{version.replace(':', '%3a')}_*.deb"
        deb = next(debs.glob(pattern), None)
        if deb is None and download:
            subprocess.run(["apt-get", "download", f"{LIBRARY_PACKAGE}={version}"], cwd=debs,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            deb = next(debs.glob(pattern), None)
        if deb is not None:
            fetched.append((version, deb))
        if len(fetched) == 2:
            break
    return fetched


def fetch_library():
    fetched = fetch_library_packages()
    for version, deb in fetched:
        bench.say(f"{LIBRARY_PACKAGE} {version}: {deb}")
    if len(fetched) < 2:
        bench.say(f"fewer than two versions of {LIBRARY_PACKAGE} to be had: the library row "
                  "will compare two builds of BrumewellClient")
    return 0


def library_pair(old, new, _rng, options):
    """Two Debian versions of a library, or two builds of our own executable."""
    fetched = [] if options.library == "builds" else fetch_library_packages()
    if len(fetched) == 2:
        for (version, deb), path in zip(reversed(fetched), (old, new)):
            extracted = bench.OUT / DEBS / f"x-{version}"
            if not extracted.exists():
                subprocess.run(["dpkg-deb", "-x", str(deb), str(extracted)], check=True)
            shutil.copyfile(next(extracted.rglob(LIBRARY_FILE)), path)
        return f"{LIBRARY_FILE} of {LIBRARY_PACKAGE} {fetched[1][0]} → {fetched[0][0]}"
    if options.library != "builds":
        bench.say(f"fewer than two versions of {LIBRARY_PACKAGE} to be had (scripts/bench --patch "
                  "--fetch-library fetches them where the archive is reachable): two builds of "
                  "BrumewellClient instead")
    shutil.copyfile(build_at(options.library_base, options), old)
    shutil.copyfile(options.build / "bin/BrumewellClient", new)
    return f"BrumewellClient built at {options.library_base} → this tree"


def package_versions(package):
    """The package's versions in the configured archives, newest first."""
    listing = subprocess.run(["apt-cache", "madison", package], capture_output=True, text=True)
    return newest_first({line.split("|")[1].strip() for line in listing.stdout.splitlines()
                         if line.count("|") >= 2})


def newest_first(versions):
    """Debian versions in Debian's order, newest first."""
    def compare(a, b):
        if a == b:
            return 0
        newer = subprocess.run(["dpkg", "--compare-versions", a, "gt", b]).returncode == 0
        return -1 if newer else 1
    return sorted(versions, key=functools.cmp_to_key(compare))


def build_at(revision, options):
    """BrumewellClient of an earlier commit, built as the bench builds this tree."""
    source = bench.OUT / "old-source"
    shutil.rmtree(source, ignore_errors=True)
    source.mkdir(parents=True)
    tarball = subprocess.run(["git", "archive", revision], cwd=bench.ROOT, capture_output=True, check=True)
    subprocess.run(["tar", "-x", "-C", str(source)], input=tarball.stdout, check=True)
    build = source / "build/release"
    cache = {line.split("=", 1)[0].split(":")[0]: line.split("=", 1)[1]
             for line in (options.build / "CMakeCache.txt").read_text().splitlines()
             if line.startswith(("BRUMEWELL_SERVICE_URL:", "BRUMEWELL_FALLBACK_SERVER_URL:",
                                 "BRUMEWELL_EXTRA_CA_FILE:"))}
    subprocess.run(["cmake", "--preset", "release", "-B", str(build)]
                   + [f"-D{name}={value}" for name, value in cache.items()],
                   cwd=source, check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["nice", "-n", "10", "cmake", "--build", str(build), "-j", "4", "--target",
                    "BrumewellClient"], cwd=source, check=True, stdout=subprocess.DEVNULL)
    return build / "bin/BrumewellClient"


def rows(sizes):
    big, mid = (256 * MIB, 32 * MIB) if sizes == "full" else (16 * MIB, 8 * MIB)

    def mib(size):
        return f"{size // MIB} MiB"
    return [
        ("edits64k", f"{mib(big)}, 40 scattered edits of 64 KiB", "big.pak", scattered_edits(big, 40, 64 * KIB)),
        ("edits8k", f"{mib(mid)}, 40 scattered edits of 8 KiB", "mid.pak", scattered_edits(mid, 40, 8 * KIB)),
        ("shift", f"{mib(big)}, 1 MiB deleted and 1 MiB inserted", "big.pak", shifted(big)),
        ("archive", f"{mib(big)} archive, 5 members replaced, 3 added, 2 swapped", "assets.tar", archive(big)),
        ("tail", f"{mib(big)}, the last 100 bytes changed", "big.pak", tail_changed(big)),
        ("library", "a real library, two versions", LIBRARY_FILE, library_pair),
        ("new", f"{mib(big)} entirely new", "big.pak", entirely_new(big)),
    ]


# --- preparing: files, lists, the other tools' files -----------------------------------

def row_folder(sizes, name):
    """Each size's data sets apart, so a quick run leaves the full ones in place."""
    return bench.OUT / "patch-data/rows" / sizes / name


def prepare_row(options, name, label, filename, make):
    """The row's two versions, two releases of them, and what zsync, casync and xdelta3 need
    (kept between runs while the options that shape them are the same)."""
    folder = row_folder(options.sizes, name)
    stamp = folder / "stamp.json"
    wanted = {"generation": GENERATION, "sizes": options.sizes, "library": options.library}
    if name == "library":
        # Made again once the packages are there (the first run may have had to use builds).
        wanted["packages"] = [version for version, _ in fetch_library_packages(download=False)]
    if stamp.exists() and json.loads(stamp.read_text())["wanted"] == wanted:
        return dict(json.loads(stamp.read_text())["row"], folder=str(folder))
    bench.say(f"generating {name}: {label}")
    shutil.rmtree(folder, ignore_errors=True)
    for release in ("v1", "v2"):
        (folder / release / "data").mkdir(parents=True)
        (folder / release / "lib").mkdir()
        (folder / release / "lib/Brumewell").write_text(bench.PLAYER)
        (folder / release / "lib/Brumewell").chmod(0o755)
    old, new = folder / "v1/data" / filename, folder / "v2/data" / filename
    detail = make(old, new, random.Random(f"{name}-{GENERATION}"), options) or label
    serve = folder / "serve"
    serve.mkdir()
    os.link(new, serve / filename)
    make_tool_files(serve, filename)
    block = 1 << max(20, (old.stat().st_size - 1).bit_length())
    delta = folder / "xdelta3.vcdiff"
    started = time.time()
    subprocess.run(["xdelta3", "-e", "-f", "-B", str(min(block, 1 << 31)), "-s", str(old), str(new),
                    str(delta)], check=True)
    row = {"name": name, "label": label, "detail": detail, "file": filename,
           "old_size": old.stat().st_size, "size": new.stat().st_size,
           "sha256": sha256_of(new), "xdelta3": delta.stat().st_size,
           "xdelta3_seconds": time.time() - started}
    delta.unlink()
    stamp.write_text(json.dumps({"wanted": wanted, "row": row}))
    return dict(row, folder=str(folder))


def make_tool_files(serve, filename):
    subprocess.run(["zsyncmake", "-u", filename, "-o", str(serve / f"{filename}.zsync"),
                    str(serve / filename)], check=True, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)
    subprocess.run(["casync", "make", f"--store={serve / 'store.castr'}",
                    str(serve / f"{filename}.caibx"), str(serve / filename)], check=True,
                   stdout=subprocess.DEVNULL)


def sha256_of(path):
    digest = hashlib.sha256()
    with open(path, "rb") as data:
        while piece := data.read(8 * MIB):
            digest.update(piece)
    return digest.hexdigest()


def list_folder(tree):
    return tree / "updater/check_update" / hashlib.md5(f"{bench.PRODUCT}_brumewell".encode()).hexdigest()


def publish_rows(options, selected):
    """One tree for the selected rows: per row, branch "<row>-v1" with the old version (what
    the updater installs first) and branch "<row>" with the old then the new version, so that
    the publisher sees the branch's history as it would in use."""
    data = bench.OUT / "patch-data"
    tree = data / "tree"
    stamp = data / "tree-stamp.json"
    wanted = {"rows": {row["name"]: row["sha256"] for row in selected}, "port": options.port,
              "publisher": (options.build / "bin/brumewell-publish").stat().st_mtime}
    if stamp.exists() and json.loads(stamp.read_text()) == wanted:
        bench.say("reusing the published tree in build/bench/patch-data/tree")
        return tree
    shutil.rmtree(tree, ignore_errors=True)
    stamp.unlink(missing_ok=True)
    for row in selected:
        bench.say(f"publishing {row['name']}")
        folder = Path(row["folder"])
        bench.publish(options.build, folder / "v1", tree, f"{row['name']}-v1", options.port)
        bench.publish(options.build, folder / "v1", tree, row["name"], options.port)
        bench.publish(options.build, folder / "v2", tree, row["name"], options.port, ["--replace"])
        write_whole_list(tree, row["name"])
    stamp.write_text(json.dumps(wanted))
    return tree


# Members an entry may carry that let the updater fetch less than the whole file; a whole
# download is the list without them.
PATCH_MEMBERS = ("chunks", "deltas", "blocks")


def write_whole_list(tree, branch):
    folder = list_folder(tree)
    listing = json.loads((folder / f"{branch}.json").read_text())
    for entry in listing["response"]["files"]:
        for member in PATCH_MEMBERS:
            entry.pop(member, None)
    (folder / f"{branch}-whole.json").write_text(json.dumps(listing))


def tools_site(port, serve_root):
    """Two server blocks of the bench's nginx for the other tools' files: HTTPS with the
    bench's certificate, and plain HTTP for tools that cannot use it."""
    return f"""
server {{
    listen 127.0.0.1:{port + 2} ssl;
    listen [::1]:{port + 2} ssl;
    server_name localhost;
    ssl_certificate {bench.CA / 'server.pem'};
    ssl_certificate_key {bench.CA / 'server.key'};
    root {serve_root};
}}
server {{
    listen 127.0.0.1:{port + 3};
    root {serve_root};
}}
"""


# --- the runs ----------------------------------------------------------------------------

def tool_command(tool, base_url, filename, seed, output):
    if tool == "zsync":
        return ["zsync", "-q", "-i", str(seed), "-o", str(output), f"{base_url}/{filename}.zsync"]
    return ["casync", "extract", f"--store={base_url}/store.castr", f"--seed={seed}",
            f"{base_url}/{filename}.caibx", str(output)]


def tool_env():
    # Where a tool's TLS library reads a CA bundle from the environment, give it the bench's.
    ca = str(bench.CA / "ca.pem")
    return dict(os.environ, SSL_CERT_FILE=ca, CURL_CA_BUNDLE=ca)


def run_tool(tool, base_url, filename, seed, work):
    work.mkdir(parents=True, exist_ok=True)
    output = work / filename
    for leftover in work.iterdir():
        leftover.unlink()
    started = time.time()
    run = bench.Run(tool_command(tool, base_url, filename, seed, output), env=tool_env(), cwd=work)
    run.wait(900)
    if run.process.returncode != 0 or not output.exists():
        return None
    return {"seconds": run.end - started, "cpu": run.cpu, "output": output}


def choose_transports(options, probe):
    """Per tool, the URL it works with: HTTPS where it can check the bench's certificate,
    else plain HTTP from the same nginx."""
    chosen = {}
    for tool in TOOLS:
        for scheme, host, port in (("https", "localhost", options.port + 2),
                                   ("http", "127.0.0.1", options.port + 3)):
            url = f"{scheme}://{host}:{port}/probe"
            result = run_tool(tool, url, probe["file"], probe["seed"], bench.OUT / "run/probe")
            if result and sha256_of(result["output"]) == probe["sha256"]:
                chosen[tool] = scheme, host, port
                break
        else:
            sys.exit(f"bench: {tool} fetched nothing from the bench's nginx")
    return chosen


def make_probe(serve_root):
    folder = serve_root / "probe"
    shutil.rmtree(folder, ignore_errors=True)
    folder.mkdir(parents=True)
    rng = random.Random("probe")
    data = rng.randbytes(256 * KIB)
    (folder / "probe.bin").write_bytes(data)
    make_tool_files(folder, "probe.bin")
    seed = bench.OUT / "patch-data/probe-seed.bin"
    seed.write_bytes(data[:100 * KIB] + rng.randbytes(156 * KIB))
    return {"file": "probe.bin", "seed": seed, "sha256": hashlib.sha256(data).hexdigest()}


def measure_round(number, row, context):
    """One round of a row: every kind once, in an order that rotates from round to round."""
    updater, log = context["updater"], context["log"]
    folder = Path(row["folder"])
    record = {"load": bench.load_average()[0]}

    def updater_run(kind):
        def step():
            shutil.rmtree(context["install"])
            shutil.copytree(context["pristine"], context["install"], symlinks=True)
            # The copy's writeback would otherwise go on during the measured run.
            os.sync()
            start = log.stat().st_size
            branch = row["name"] if kind == "updater" else f"{row['name']}-whole"
            result = updater.run(context["home"], [f"--branch={branch}"])
            if result is None:
                sys.exit(f"bench: the updater did not install {branch} (see build/bench/run/logs)")
            result["bytes"] = bench.bytes_sent(log, start)
            installed = context["install"] / "data" / row["file"]
            if sha256_of(installed) != row["sha256"]:
                sys.exit(f"bench: the updater installed a wrong {row['file']} for {branch}")
            record[kind] = result
        return step

    def tool_run(tool):
        def step():
            scheme, host, port = context["transports"][tool]
            os.sync()
            start = log.stat().st_size
            result = run_tool(tool, f"{scheme}://{host}:{port}/{row['name']}", row["file"],
                              folder / "v1/data" / row["file"], bench.OUT / "run" / tool)
            if result is None or sha256_of(result.pop("output")) != row["sha256"]:
                bench.say(f"  {tool} failed on {row['name']}")
                record[tool] = None
                return
            result["bytes"] = bench.bytes_sent(log, start)
            record[tool] = result
        return step

    steps = [updater_run("updater"), updater_run("whole")] + [tool_run(tool) for tool in TOOLS]
    shift = number % len(steps)
    for step in steps[shift:] + steps[:shift]:
        step()
    return record


def run(options):
    started = time.time()
    # scripts/bench.py runs as __main__: this is a second copy of it, whose product main()
    # did not set.
    bench.PRODUCT = bench.build_product(options.build)
    table = rows(options.sizes)
    wanted = options.rows.split(",") if options.rows else [name for name, *_ in table]
    unknown = set(wanted) - {name for name, *_ in table}
    if unknown:
        sys.exit(f"bench: no row {', '.join(sorted(unknown))} (rows: {', '.join(n for n, *_ in table)})")
    selected = [prepare_row(options, *entry) for entry in table if entry[0] in wanted]
    tree = publish_rows(options, selected)
    serve_root = bench.OUT / "patch-data/serve"
    shutil.rmtree(serve_root, ignore_errors=True)
    serve_root.mkdir(parents=True)
    for row in selected:
        (serve_root / row["name"]).symlink_to(Path(row["folder"]) / "serve")
    probe = make_probe(serve_root)

    display, xvfb = bench.start_display()
    nginx = bench.start_nginx(tree, options.port, tools_site(options.port, serve_root))
    log = bench.OUT / "nginx/access.log"
    results = []
    try:
        transports = choose_transports(options, probe)
        updater = bench.Updater(options.build, display)
        contexts = []
        for row in selected:
            home = updater.home(f"home-{row['name']}", True)
            install = home / ".local/share/Brumewell"
            if updater.run(home, [f"--branch={row['name']}-v1"]) is None:
                sys.exit(f"bench: the updater did not install {row['name']}-v1")
            pristine = updater.work / f"{row['name']}-installed"
            shutil.copytree(install, pristine, symlinks=True)
            contexts.append({"updater": updater, "log": log, "home": home, "install": install,
                             "pristine": pristine, "transports": transports})
        # Not counted: the first runs after the installs above were slower.
        bench.say("warming up (not counted)")
        measure_round(0, selected[0], contexts[0])
        for row, context in zip(selected, contexts):
            records = []
            for number in range(1, options.rounds + 1):
                records.append(measure_round(number, row, context))
            results.append(summarise(row, records))
            report_progress(results[-1])
    finally:
        bench.stop_servers(nginx, xvfb)
        shutil.rmtree(bench.OUT / "run", ignore_errors=True)

    elapsed = time.time() - started
    result = {"machine": bench.machine(), "options": {"sizes": options.sizes, "rounds": options.rounds,
                                                      "rows": wanted},
              "transports": {tool: scheme for tool, (scheme, _, _) in transports.items()},
              "seconds": elapsed, "rows": results}
    (bench.OUT / "patch-result.json").write_text(json.dumps(result, indent=2) + "\n")
    print_tables(result, transports, options)
    bench.say(f"written {bench.OUT / 'patch-result.json'} ({elapsed / 60:.1f} minutes)")
    return 0


KINDS = ("updater", "whole") + TOOLS


def summarise(row, records):
    medians = {}
    for kind in KINDS:
        done = [r[kind] for r in records if r.get(kind)]
        medians[kind] = None if len(done) < len(records) else {
            field: bench.median([d[field] for d in done]) for field in ("bytes", "seconds", "cpu")}
    return dict(row, rounds=records, medians=medians)


def share(value, size):
    return "failed" if value is None else f"{100 * value / size:.2f} %"


def report_progress(row):
    parts = []
    for kind in KINDS:
        m = row["medians"][kind]
        parts.append(f"{kind} {share(m and m['bytes'], row['size'])}")
    bench.say(f"  {row['name']}: " + ", ".join(parts))


def print_tables(result, transports, options):
    print()
    print(f"Medians of {options.rounds} rotating rounds on {result['machine']['cores']} cores "
          f"({result['machine']['cpu']}). Bytes are what nginx sent, as a share of the new "
          "file's size (lists, chunk indexes, .zsync and .caibx included); seconds are the "
          "client's whole run (the updater's from its start to the player's).")
    for tool, (scheme, _, port) in transports.items():
        if scheme == "http":
            print(f"{tool} ran over plain HTTP from port {port} of the same nginx: it could not "
                  "fetch over HTTPS with the bench's CA.")
    print("xdelta3: `xdelta3 -e -B <the old file's size> -s old new`, made on the server: its "
          "delta's size, a lower bound.")
    print()
    print("| change to one file | new file | this updater | whole download | zsync | casync | xdelta3 |")
    print("|---|---|---|---|---|---|---|")
    for row in result["rows"]:
        m = row["medians"]
        best = min((m[k]["bytes"] for k in ("updater",) + TOOLS if m[k]), default=None)
        cells = []
        for kind in KINDS:
            text = share(m[kind] and m[kind]["bytes"], row["size"])
            cells.append(f"**{text}**" if m[kind] and kind != "whole" and m[kind]["bytes"] == best else text)
        cells.append(share(row["xdelta3"], row["size"]))
        print(f"| {row['label']} | {row['size'] / MIB:.1f} MiB | " + " | ".join(cells) + " |")
    print()
    print("| seconds (CPU seconds) | this updater | whole download | zsync | casync |")
    print("|---|---|---|---|---|")
    for row in result["rows"]:
        m = row["medians"]
        cells = ["failed" if m[k] is None else f"{m[k]['seconds']:.2f} ({m[k]['cpu']:.2f})" for k in KINDS]
        print(f"| {row['label']} | " + " | ".join(cells) + " |")
    print()
    for row in result["rows"]:
        if row["detail"] != row["label"]:
            print(f"{row['name']}: {row['detail']}")
