"""The patch bench's data sets are the changes their rows name, at a small size: a generator
that changed more or less than it says would put wrong figures beside the other tools."""

import io
import random
import shutil
import subprocess
import sys
import tarfile
import tempfile
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "scripts"))
import bench  # noqa: E402
import bench_patch  # noqa: E402

KIB, MIB = 1 << 10, 1 << 20


def changed_spans(old, new, gap=64):
    """(start, end) of each stretch of differing bytes of two equally long byte strings; a
    new random byte equals the old one now and then, so spans closer than `gap` are one."""
    spans = []
    for at, (a, b) in enumerate(zip(old, new)):
        if a != b:
            if spans and at - spans[-1][1] < gap:
                spans[-1][1] = at + 1
            else:
                spans.append([at, at + 1])
    return [tuple(span) for span in spans]


def members(data):
    with tarfile.open(fileobj=io.BytesIO(data)) as tar:
        return [(m.name, tar.extractfile(m).read()) for m in tar.getmembers()]


class DataSets(unittest.TestCase):
    def generate(self, make):
        with tempfile.TemporaryDirectory() as folder:
            old, new = Path(folder) / "old", Path(folder) / "new"
            make(old, new, random.Random(5), None)
            return old.read_bytes(), new.read_bytes()

    def test_in_place_changes_touch_only_what_they_name(self):
        # (generator, size, the spans it changes, the longest, the first changed byte at least)
        size = 1 * MIB
        cases = [
            (bench_patch.scattered_edits(size, 8, 4 * KIB), 8, 4 * KIB, 0),
            (bench_patch.tail_changed(size), 1, 100, size - 100),
        ]
        for make, count, longest, first in cases:
            old, new = self.generate(make)
            self.assertEqual((len(old), len(new)), (size, size))
            spans = changed_spans(old, new)
            self.assertEqual(len(spans), count)
            self.assertLessEqual(max(end - start for start, end in spans), longest)
            self.assertGreaterEqual(spans[0][0], first)
            self.assertEqual(len({start // (size // count) for start, _ in spans}), count,
                             "one edit in each stretch")

    def test_shift_deletes_and_inserts_a_mebibyte(self):
        size = 6 * MIB
        old, new = self.generate(bench_patch.shifted(size))
        cut, insert = size // 3, 2 * size // 3
        self.assertEqual(len(new), size)
        self.assertEqual(new[:cut], old[:cut])
        self.assertEqual(new[cut:insert - MIB], old[cut + MIB:insert])
        self.assertNotIn(new[insert - MIB:insert - MIB + 4 * KIB], old)
        self.assertEqual(new[insert:], old[insert:])

    def test_entirely_new_shares_nothing(self):
        old, new = self.generate(bench_patch.entirely_new(1 * MIB))
        self.assertEqual(len(new), len(old))
        self.assertNotIn(new[:4 * KIB], old)

    def test_archive_replaces_five_adds_three_and_swaps_two(self):
        old_tar, new_tar = self.generate(bench_patch.archive(12 * MIB))
        old, new = dict(members(old_tar)), members(new_tar)
        added = [name for name, _ in new if name not in old]
        replaced = [name for name, data in new if name in old and old[name] != data]
        self.assertEqual((len(added), len(replaced)), (3, 5))
        self.assertEqual(len(new), len(old) + 3)
        order = [name for name, _ in new if name in old]
        moved = [a for a, b in zip(order, list(old)) if a != b]
        self.assertEqual(len(moved), 2, "two members swapped places, the rest kept their order")

    def test_library_versions_come_newest_first_in_debian_order(self):
        if shutil.which("dpkg") is None:
            self.skipTest("no dpkg")
        versions = ["3.0.9-1", "3.0.22-1~deb12u2", "1:2.0-1", "3.0.22-1", "3.0.17-1~deb12u2"]
        self.assertEqual(bench_patch.newest_first(versions),
                         ["1:2.0-1", "3.0.22-1", "3.0.22-1~deb12u2", "3.0.17-1~deb12u2", "3.0.9-1"])

    def test_generated_text_compresses_as_its_entropy_says(self):
        if shutil.which("zstd") is None:
            self.skipTest("no zstd")
        with tempfile.TemporaryDirectory() as folder:
            path = Path(folder) / "text"
            bench.write_text(path, 4 * MIB, random.Random(3))
            packed = subprocess.run(["zstd", "-3", "-q", "-c", str(path)], capture_output=True,
                                    check=True).stdout
        # Letters drawn independently: no coder gets below the entropy, and zstd's Huffman
        # stage comes within a few percent of it.
        share = len(packed) / (4 * MIB)
        self.assertGreater(share, bench.TEXT_BITS / 8 * 0.98)
        self.assertLess(share, bench.TEXT_BITS / 8 * 1.06)


if __name__ == "__main__":
    unittest.main()
