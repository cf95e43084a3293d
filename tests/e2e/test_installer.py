#!/usr/bin/env python3
"""The self-update from a real page: the installer pushed in base64 chunks
into the temporary "vorel-update" folder, the progress events the page's
listener receives, the install that starts the installer and ends the shell,
and the refusal of download folders that someone else prepared."""

from __future__ import annotations

import base64
import os
import stat
import time
import uuid
from pathlib import Path

import harness

NOENT = "No such file or directory (os error 2)"
LOOP = "Too many levels of symbolic links (os error 40)"


def b64(data: bytes) -> str:
    return base64.b64encode(data).decode()


def marker_script(marker: Path, size: int) -> bytes:
    """A shell script of exactly size bytes that writes its arguments to marker."""
    head = f'#!/bin/sh\necho "ran $*" > "{marker}"\n#'.encode()
    assert len(head) + 1 <= size, "marker path too long for the script"
    return head + b"x" * (size - len(head) - 1) + b"\n"


class Driver:
    """Drives pages/installer_drive.js: one scripted step at a time."""

    def __init__(self, test: harness.ShellTest, shell: harness.Shell, run: str) -> None:
        self.test, self.shell, self.run = test, shell, run
        self.n = 0
        self.ready = self.wait_body("installer-ready", lambda b: True)

    def wait_body(self, page: str, match, bound: float = harness.REPORT_BOUND) -> dict:
        deadline = time.monotonic() + bound
        while True:
            for r in self.test.standin.reports():
                body = r.get("body")
                if isinstance(body, dict) and body.get("page") == page and body.get("run") == self.run and match(body):
                    return body
            self.shell.check_alive()
            if time.monotonic() > deadline:
                raise AssertionError(f"no {page} report of run {self.run}")
            time.sleep(0.1)

    def step_body(self, **step) -> dict:
        self.n += 1
        n = self.n
        self.test.standin.script({f"/drive/{self.run}/{n}": {"body": step}})
        return self.wait_body("installer-step", lambda b: b.get("n") == n)

    def step(self, **step):
        return self.step_body(**step)["result"]

    def call(self, cmd: str, **args):
        return self.step(call=cmd, args=args)

    def calls(self, *pairs):
        return self.step(calls=[[c, a] for c, a in pairs])


def ok(value):
    return {"ok": True, "value": value}


def err(text: str):
    return {"ok": False, "error": text, "type": "string"}


class InstallerTest(harness.ShellTest):
    def start_driven(self, page_url: str, **kw) -> tuple[harness.Shell, Driver]:
        run = uuid.uuid4().hex[:12]
        sep = "&" if "?" in page_url else "?"
        shell = self.start_shell(args=[page_url + sep + "run=" + run],
                                 env={"VOREL_SHARED_SIGNIN": "0", **kw.pop("env", {})}, **kw)
        driver = Driver(self, shell, run)
        self.assertEqual(driver.ready["listening"], {"ok": True}, driver.ready)
        return shell, driver

    def drive_url(self) -> str:
        return "https://" + self.settings["app_host"] + "/pages/installer_drive.html"


class SelfUpdate(InstallerTest):
    def test_upload_progress_install_and_exit(self):
        shell, d = self.start_driven(self.drive_url())
        folder = shell.dir / "tmp" / "vorel-update"

        # Refusals before and around an upload; the shell keeps running.
        self.assertEqual(d.call("vorel_update_chunk", data="QQ=="), err("no download in progress"))
        self.assertEqual(d.call("vorel_update_install"), err("no download in progress"))
        begun = d.call("vorel_update_begin", filename="../../empty.AppImage", total=None)
        self.assertEqual(begun, ok(str(folder / "empty.AppImage")))
        self.assertEqual(stat.S_IMODE(folder.stat().st_mode), 0o700)
        self.assertEqual(d.call("vorel_update_install"), err("incomplete download"))
        # Nothing announced: percent -1.
        self.assertEqual(d.call("vorel_update_chunk", data="QQ"), ok(1))

        self.assertEqual(d.calls(("vorel_update_begin", {"filename": "short.AppImage", "total": 1000}),
                                 ("vorel_update_chunk", {"data": b64(b"s" * 900)}),
                                 ("vorel_update_install", {})),
                         [ok(str(folder / "short.AppImage")), ok(900), err("size mismatch")])

        # An installer that cannot be started ends nothing: the shell must
        # still answer well after the exit's delay (checked before the install).
        self.assertEqual(d.calls(("vorel_update_begin", {"filename": "setup.msi", "total": None}),
                                 ("vorel_update_chunk", {"data": b64(b"MZ" * 50)}),
                                 ("vorel_update_install", {})),
                         [ok(str(folder / "setup.msi")), ok(100),
                          err("Failed to start installer: Permission denied (os error 13)")])
        refused_at = time.monotonic()

        # A file that vanished behind the shell's back is not made again.
        self.assertEqual(d.calls(("vorel_update_begin", {"filename": "gone.AppImage", "total": None}),
                                 ("vorel_update_chunk", {"data": "QUJD"})),
                         [ok(str(folder / "gone.AppImage")), ok(3)])
        (folder / "gone.AppImage").unlink()
        self.assertEqual(d.call("vorel_update_chunk", data="QUJD"), err(NOENT))
        self.assertFalse((folder / "gone.AppImage").exists())

        # An installer swapped for another file after the upload is not run.
        swapped_marker = self.workdir / "swapped.marker"
        self.assertEqual(d.calls(("vorel_update_begin", {"filename": "swap.AppImage", "total": 200}),
                                 ("vorel_update_chunk", {"data": b64(b"#" * 200)})),
                         [ok(str(folder / "swap.AppImage")), ok(200)])
        # Moved aside, not deleted, so that the new file cannot reuse its inode.
        (folder / "swap.AppImage").rename(folder / "swap.old")
        (folder / "swap.AppImage").write_bytes(marker_script(swapped_marker, 200))
        self.assertEqual(d.call("vorel_update_install"), err("download file was replaced"))
        self.assertFalse(swapped_marker.exists())

        # The real installer: 200 bytes in chunks chosen for the percent rule.
        marker = self.workdir / "installer.marker"
        installer = marker_script(marker, 200)
        cuts = [1, 98, 100, 1]  # received 1, 99, 199, 200
        begun = d.call("vorel_update_begin", filename="C:\\dl\\Vorel Setup!.AppImage", total=200)
        path = folder / "VorelSetup.AppImage"
        self.assertEqual(begun, ok(str(path)))
        at = 0
        chunks = []
        for size in cuts:
            chunks.append(("vorel_update_chunk", {"data": b64(installer[at:at + size])}))
            at += size
        answers = d.calls(*chunks)
        self.assertEqual(answers, [ok(1), ok(99), ok(199), ok(200)])
        self.assertEqual(path.read_bytes(), installer)

        events = d.step(events=1 + 1 + 1 + 1 + 1 + 4)
        expected = [
            [1, 0, -1],  # the unannounced chunk
            [900, 1000, 90],
            [100, 0, -1],  # the installer that could not start
            [3, 0, -1],
            [200, 200, 100],  # the swapped upload
            [1, 200, 1], [99, 200, 50], [199, 200, 100], [200, 200, 100],
        ]
        self.assertEqual([list(e.values()) for e in events], expected, events)
        for e in events:
            self.assertEqual(list(e), ["received", "total", "percent"])

        time.sleep(max(0.0, refused_at + 2.5 - time.monotonic()))
        shell.check_alive()
        body = d.step_body(call="vorel_update_install", args={})
        self.assertEqual(body["result"], ok(str(path)))
        code = shell.wait_exit(bound=harness.START_BOUND)
        gone_at = time.time()
        self.assertEqual(code, 0, shell.stderr())
        # The exit waits for its delay after the call began (a lower bound only).
        self.assertGreaterEqual(gone_at - body["started"] / 1000.0, 0.85)
        self.assertEqual(stat.S_IMODE(path.stat().st_mode), 0o755)
        deadline = time.monotonic() + harness.REPORT_BOUND
        while not marker.exists() and time.monotonic() < deadline:
            time.sleep(0.1)
        self.assertEqual(marker.read_text(), "ran \n")


class UpdateFolders(InstallerTest):
    def test_prepared_folders_refused_then_other_kind_opened(self):
        recorders = self.recorders()
        recorders.add("xdg-open")
        shell, d = self.start_driven(self.drive_url(), path_prepend=[recorders.bin])
        tmp = shell.dir / "tmp"
        folder = tmp / "vorel-update"
        elsewhere = self.workdir / "elsewhere"
        elsewhere.mkdir(mode=0o700)
        begin = ("vorel_update_begin", {"filename": "vorel-update.deb", "total": None})

        def fresh():
            if folder.is_symlink() or folder.is_file():
                folder.unlink()
            elif folder.exists():
                for p in folder.iterdir():
                    p.unlink()
                folder.rmdir()

        folder.symlink_to(elsewhere, target_is_directory=True)
        self.assertEqual(d.calls(begin), [err("download folder is a link")])
        self.assertEqual(list(elsewhere.iterdir()), [])

        fresh()
        folder.mkdir()
        folder.chmod(0o777)
        self.assertEqual(d.calls(begin), [err("download folder is open to other users")])
        self.assertEqual(list(folder.iterdir()), [])

        # As an earlier build left it: this user's, readable by all, writable
        # by nobody else. It is closed to 0700 and used.
        folder.chmod(0o755)
        self.assertEqual(d.calls(begin), [ok(str(folder / "vorel-update.deb"))])
        self.assertEqual(oct(folder.stat().st_mode & 0o7777), oct(0o700))
        (folder / "vorel-update.deb").unlink()

        if os.geteuid() == 0:
            folder.chmod(0o700)
            os.chown(folder, 65534, 65534)
            self.assertEqual(d.calls(begin), [err("download folder belongs to another user")])
            self.assertEqual(list(folder.iterdir()), [])

        # A link planted under the file's name is not followed.
        fresh()
        folder.mkdir(mode=0o700)
        target = elsewhere / "kept"
        target.write_bytes(b"keep me")
        (folder / "vorel-update.deb").symlink_to(target)
        self.assertEqual(d.calls(begin), [err(LOOP)])
        self.assertEqual(target.read_bytes(), b"keep me")

        # The app-store folder is held to the same rule.
        store = tmp / "vorel-mirvok"
        store.symlink_to(elsewhere, target_is_directory=True)
        self.assertEqual(d.call("vorel_mirvok_begin", filename="x.deb", total=None),
                         err("download folder is a link"))

        # Any other kind goes to xdg-open with the path.
        (folder / "vorel-update.deb").unlink()
        path = folder / "vorel-update.deb"
        self.assertEqual(d.calls(begin, ("vorel_update_chunk", {"data": b64(b"!<arch>\n")}),
                                 ("vorel_update_install", {})),
                         [ok(str(path)), ok(8), ok(str(path))])
        self.assertEqual(shell.wait_exit(bound=harness.START_BOUND), 0, shell.stderr())
        deadline = time.monotonic() + harness.REPORT_BOUND
        while not recorders.calls("xdg-open") and time.monotonic() < deadline:
            time.sleep(0.1)
        self.assertEqual(recorders.calls("xdg-open"), [[str(path)]])
        self.assertEqual(path.read_bytes(), b"!<arch>\n")


if __name__ == "__main__":
    harness.main()
