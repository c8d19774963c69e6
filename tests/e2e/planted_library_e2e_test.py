"""No program of the project loads a library from the folder it is started from: each has no
run path or exactly $ORIGIN, and started (copied alone, as a download) from a folder holding a
planted library under the name of every library it needs, it runs as usual and the planted
copies stay unloaded. BRUMEWELL_PUBLISH and BRUMEWELL_LOGGING_LIB are optional, so the same
test checks a package, which holds the updater alone."""

import os
import shutil
import subprocess
import tempfile
import unittest
from pathlib import Path

ENV = os.environ
CLIENT = Path(ENV["BRUMEWELL_CLIENT"])
PUBLISH = Path(ENV["BRUMEWELL_PUBLISH"]) if ENV.get("BRUMEWELL_PUBLISH") else None
LOGGING_LIB = Path(ENV["BRUMEWELL_LOGGING_LIB"]) if ENV.get("BRUMEWELL_LOGGING_LIB") else None
PLANTED_LIB = Path(ENV["BRUMEWELL_PLANTED_LIB"])


def dynamic_section(binary):
    """(needed libraries, run paths, old-style rpaths) of an ELF file, read by readelf."""
    output = subprocess.run(["readelf", "-d", str(binary)], check=True, capture_output=True,
                            text=True).stdout
    found = {"NEEDED": [], "RUNPATH": [], "RPATH": []}
    for line in output.splitlines():
        for kind in found:
            if f"({kind})" in line:
                found[kind].append(line[line.index("[") + 1:line.rindex("]")])
    return found["NEEDED"], found["RUNPATH"], found["RPATH"]


class PlantedLibraryTest(unittest.TestCase):
    def setUp(self):
        self.root = Path(tempfile.mkdtemp(prefix="planted-"))
        self.addCleanup(shutil.rmtree, self.root, ignore_errors=True)
        self.marker = self.root / "planted-library-loaded"
        (self.root / "home").mkdir()

    def binaries(self):
        return [path for path in (CLIENT, PUBLISH, LOGGING_LIB) if path]

    def programs(self):
        return [path for path in (CLIENT, PUBLISH) if path]

    def plant(self, program):
        """A download folder holding the program alone, and a folder to start it from that
        holds a planted copy under each name the loader may look for."""
        download = self.root / "download"
        cwd = self.root / "cwd"
        shutil.rmtree(download, ignore_errors=True)
        shutil.rmtree(cwd, ignore_errors=True)
        download.mkdir()
        cwd.mkdir()
        shutil.copy2(program, download / program.name)
        needed, _, _ = dynamic_section(program)
        for name in needed + ["liblogging.so"]:
            shutil.copy2(PLANTED_LIB, cwd / name)
        return download / program.name, cwd

    def run_from(self, program, cwd, arguments, **extra):
        environment = {key: value for key, value in ENV.items()
                       if key not in ("DISPLAY", "WAYLAND_DISPLAY", "LD_LIBRARY_PATH",
                                      "LD_PRELOAD")}
        environment.update(HOME=str(self.root / "home"), XDG_DATA_HOME=str(self.root / "data"),
                           BRUMEWELL_PLANTED_MARKER=str(self.marker), **extra)
        return subprocess.run([str(program)] + arguments, cwd=cwd, env=environment,
                              capture_output=True, timeout=60)

    def test_run_path_is_origin_or_none(self):
        for binary in self.binaries():
            with self.subTest(binary=binary.name):
                _, runpath, rpath = dynamic_section(binary)
                self.assertEqual(rpath, [], "DT_RPATH is searched before LD_LIBRARY_PATH")
                self.assertIn(runpath, ([], ["$ORIGIN"]))

    def test_planted_libraries_stay_unloaded(self):
        # The updater without a display: it loads its logging library, then GLFW cannot start.
        cases = [(CLIENT, ["--version"], 0), (CLIENT, [], 1)]
        if PUBLISH:
            cases.append((PUBLISH, ["--version"], 0))
        for program, arguments, code in cases:
            with self.subTest(program=program.name, arguments=arguments):
                copy, cwd = self.plant(program)
                result = self.run_from(copy, cwd, arguments)
                self.assertEqual(result.returncode, code, result.stderr.decode(errors="replace"))
                self.assertFalse(self.marker.exists(), "a planted library was loaded")

    def test_the_planted_library_shows_when_it_is_loaded(self):
        # The fixture itself: where the loader does look (the library path), the updater loads
        # a planted logging library, which runs its constructor.
        copy, _ = self.plant(CLIENT)
        library_path = self.root / "library-path"
        library_path.mkdir()
        shutil.copy2(PLANTED_LIB, library_path / "liblogging.so")
        self.run_from(copy, self.root, [], LD_LIBRARY_PATH=str(library_path))
        self.assertTrue(self.marker.exists())


if __name__ == "__main__":
    unittest.main()
