"""The publisher README's worked example, run as it is written: every command of its blocks
against a scratch tree (its paths moved there, its release folders made up), each of which must
succeed, and the tree it leaves must verify. Commands of other tools (ln, nginx) are left out;
push fills local folders standing in for the example's mirrors."""

import os
import re
import shlex
import subprocess
import tempfile
import unittest
from pathlib import Path

PUBLISH = Path(os.environ["BRUMEWELL_PUBLISH"])
README = Path(__file__).resolve().parents[2] / "tools/publish/README.md"
SECTION = "## A studio's worked example"


def example_commands():
    """The brumewell-publish commands of the section, in order, continuation lines joined."""
    text = README.read_text()
    section = text[text.index(SECTION):]
    section = section[:section.index("\n## ", 1)]
    commands = []
    for block in re.findall(r"```\n(.*?)```", section, re.S):
        joined = re.sub(r"\\\n\s*", " ", block)
        commands += [line.strip() for line in joined.splitlines()
                     if line.startswith("brumewell-publish ")]
    return commands


class WorkedExample(unittest.TestCase):
    def test_every_command_runs_as_written_on_a_signed_tree(self):
        commands = example_commands()
        self.assertGreater(len(commands), 10)
        writes_a_list = r"brumewell-publish (--release|rollback|promote|rollout|resign) "
        for command in commands:
            if re.match(writes_a_list, command):
                self.assertIn("--signing-key", command)
        with tempfile.TemporaryDirectory() as scratch:
            root = Path(scratch)
            moved = {"eu-mirror:/srv/brumewell": f"eu-mirror:{root}/eu-mirror",
                     "/srv/brumewell": root / "srv/brumewell", "/secure/": f"{root}/secure/",
                     "/etc/letsencrypt/": f"{root}/letsencrypt/", "build/game-": f"{root}/build/game-"}
            for version in re.findall(r"build/game-([0-9A-Za-z.-]+)", " ".join(commands)):
                release = root / f"build/game-{version}"
                (release / "data/maps").mkdir(parents=True, exist_ok=True)
                (release / "data/maps/harbour.pak").write_text(f"harbour {version}\n")
                (release / "readme.txt").write_text("the same in every release\n")
            ci_build = root / "build/ci"
            ci_build.mkdir(parents=True)
            (ci_build / "readme.txt").write_text("the CI build\n")
            for certificate in ("fullchain.pem", "privkey.pem"):
                path = root / "letsencrypt/live/updates.studio.example" / certificate
                path.parent.mkdir(parents=True, exist_ok=True)
                path.write_text("a stand-in\n")
            env = dict(os.environ, PATH=f"{PUBLISH.parent}:{os.environ['PATH']}",
                       BUILD_DIR=str(ci_build), CI_BUILD_NUMBER="812")
            # The example's mirrors, as rclone remotes of local folders under the scratch root
            # (a file: the shell drops variables whose names hold a '-').
            (root / "rclone.conf").write_text("[s3]\ntype = local\n\n[eu-mirror]\ntype = local\n")
            env["RCLONE_CONFIG"] = str(root / "rclone.conf")
            ran = 0
            for command in commands:
                for old, new in moved.items():
                    command = command.replace(old, str(new))
                run = subprocess.run(command + " --quiet", shell=True, cwd=root, env=env,
                                     capture_output=True, text=True)
                self.assertEqual(run.returncode, 0, f"{command}\n{run.stdout}{run.stderr}")
                ran += 1
            self.assertEqual(ran, len(commands))
            tree = root / "srv/brumewell"
            check = subprocess.run([str(PUBLISH), "verify", "--out", str(tree), "--list-key",
                                    str(root / "secure/brumewell-keys/signing-key.pub.pem")],
                                   capture_output=True, text=True)
            self.assertEqual(check.returncode, 0, check.stdout + check.stderr)
            self.assertTrue((tree / "updater/check_update/player-win/release.json.sig").exists())


if __name__ == "__main__":
    unittest.main()
