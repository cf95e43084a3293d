#!/usr/bin/env python3
"""Downloads: only pages that may call commands in their window keep one,
in the download folder under a name that replaces no file; foreign top
pages, foreign frames and data: addresses write nothing."""

import urllib.parse
from pathlib import Path

import harness

EN = {"LANG": "en_US.UTF-8", "VOREL_SHARED_SIGNIN": "0"}
# Names the hostile pages try, beside the user's own keep.txt.
HOSTILE = ("evil.desktop", "x.sh", "data.txt", "frame.sh", "framedata.txt")


class Downloads(harness.ShellTest):
    def home_with_files(self, download_folder: bool = True, name: str = "home") -> Path:
        home = self.workdir / name
        home.mkdir(parents=True)
        (home / "keep.txt").write_text("precious")
        if download_folder:
            (home / "Downloads").mkdir()
            (home / "Downloads" / "keep.txt").write_text("precious")
        return home

    def start(self, home: Path, scene: str) -> harness.Shell:
        q = urllib.parse.urlencode({"s": scene, "foreign": self.settings["domain"]})
        # The bare platform domain matches no grant: a foreign origin here.
        return self.start_shell([f"https://{self.settings['app_host']}/pages/downloads.html?{q}"], env=EN, home=home)

    def cancelled(self, shell: harness.Shell) -> list[str]:
        return [l for l in shell.stderr().splitlines() if l.startswith("bridge: a download of ")]

    def let_through(self, shell: harness.Shell, scene: str, count: int) -> None:
        """Lets the scene's downloads start one at a time, each after the
        line of the last one's cancelling."""
        for n in range(count):
            if n:
                self.standin.script({f"/downloads/go/{scene}/{n}": {"body": "go"}})
            harness.wait_until(lambda: len(self.cancelled(shell)) > n, f"download {n} of {scene} cancelled",
                               shell=shell, detail=shell.stderr)

    def assert_untouched(self, home: Path, folder_had_file: bool = True) -> None:
        for where in (home, home / "Downloads"):
            if where == home or folder_had_file:
                self.assertEqual((where / "keep.txt").read_text(), "precious", where)
            for name in HOSTILE:
                self.assertFalse((where / name).exists(), where / name)

    def test_an_allowed_page_keeps_its_download_and_a_foreign_frame_writes_nothing(self):
        cases = [
            # (why, a download folder with keep.txt in it, the name the panel's keep.txt gets)
            ("beside a file of that name", True, "keep (1).txt"),
            ("no download folder: made, not the home folder", False, "keep.txt"),
        ]
        for n, (why, folder, kept_as) in enumerate(cases):
            with self.subTest(why):
                # Each case reads only its own shell's reports.
                self.standin.reset()
                home = self.home_with_files(folder, f"home{n}")
                shell = self.start(home, "panel")
                # The frame's data: address and its two blobs, each cancelled with a line.
                self.let_through(shell, "frame", 3)
                body = self.wait_report("downloads", shell)["body"]
                self.assertNotIn("failed", body)
                self.assertEqual(body["frameClicked"], 3)
                kept = home / "Downloads" / kept_as
                harness.wait_until(lambda: kept.exists() and kept.read_text() == "from the panel",
                                   "the panel's download", shell=shell)
                self.assertEqual(len(self.cancelled(shell)), 3, shell.stderr())
                self.assert_untouched(home, folder)
                self.assertEqual(sorted(p.name for p in (home / "Downloads").iterdir()),
                                 sorted({"keep.txt", kept_as}))
                frame_origin = f"https://{self.settings['domain']}/"
                self.assertEqual(
                    [l.startswith(f"bridge: a download of `blob:{frame_origin}") for l in self.cancelled(shell)],
                    [False, True, True], self.cancelled(shell))
                shell.stop()

    def test_a_foreign_top_page_writes_nothing(self):
        home = self.home_with_files()
        shell = self.start(home, "go")
        self.let_through(shell, "foreign", 4)
        body = self.wait_report("downloads", shell)["body"]
        self.assertNotIn("failed", body)
        self.assertEqual(body["scene"], "foreign")
        self.assert_untouched(home)
        self.assertEqual(sorted(p.name for p in (home / "Downloads").iterdir()), ["keep.txt"])
        self.assertTrue(shell.alive())


if __name__ == "__main__":
    harness.main()
