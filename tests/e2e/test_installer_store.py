#!/usr/bin/env python3
"""The app-store page's install protocol through a real window: requests by
window.postMessage, packages fetched from the platform with the page's
cookies and streamed to the shell, AppImages installed into ~/Applications,
Debian packages handed to the privilege prompt, listing and launching."""

from __future__ import annotations

import json
import stat
import sys
import time

import harness
from test_installer import InstallerTest, marker_script

MiB = 1 << 20
PATTERN = bytes(range(251))

PKEXEC = """#!{python}
# Stands in for pkexec: notes its arguments and the package's size, then
# ends as the mode file says (an exit status, or "kill" for a signal).
import json, os, signal, sys
bin = os.path.dirname(os.path.abspath(__file__))
pkg = sys.argv[-1]
with open(os.path.join(bin, "pkexec.calls"), "a") as f:
    f.write(json.dumps([sys.argv[1:], os.path.getsize(pkg) if os.path.isfile(pkg) else None]) + "\\n")
mode = open(os.path.join(bin, "pkexec.mode")).read().strip()
if mode == "kill":
    os.kill(os.getpid(), signal.SIGKILL)
sys.exit(int(mode))
"""


def pattern(size: int) -> bytes:
    return (PATTERN * (size // len(PATTERN) + 1))[:size]


def wait_until(check, bound: float = harness.REPORT_BOUND) -> bool:
    deadline = time.monotonic() + bound
    while not check():
        if time.monotonic() > deadline:
            return False
        time.sleep(0.1)
    return True


class Store(InstallerTest):
    def start_store(self, **kw):
        shell, d = self.start_driven("https://" + self.settings["app_host"] + "/app/mirvok-desktop", **kw)
        self.apps = shell.home / "Applications"
        self.downloads = shell.dir / "tmp" / "vorel-mirvok"
        return shell, d

    def dl(self, name: str) -> str:
        return "https://" + self.settings["app_host"] + "/dl/" + name

    def replies(self, d) -> list[dict]:
        found = [r["body"] for r in self.standin.reports()
                 if isinstance(r.get("body"), dict) and r["body"].get("page") == "installer-reply"
                 and r["body"].get("run") == d.run]
        return sorted(found, key=lambda b: b["seq"])

    def wait_reply(self, d, match, bound: float = harness.REPORT_BOUND) -> dict:
        deadline = time.monotonic() + bound
        while True:
            for body in self.replies(d):
                if match(body["reply"]):
                    return body["reply"]
            d.shell.check_alive()
            if time.monotonic() > deadline:
                raise AssertionError("no such reply; replies so far:\n" +
                                     "\n".join(json.dumps(b["reply"]) for b in self.replies(d)))
            time.sleep(0.1)

    def install(self, d, **request) -> list[dict]:
        """Posts an install request and gives the job's replies once it ended."""
        key = request["key"]
        d.step(post={"vorelMirvok": 1, "op": "install", **request})
        self.wait_reply(d, lambda r: r.get("key") == key and r.get("state") in ("installed", "failed", "cancelled"))
        return [b["reply"] for b in self.replies(d) if b["reply"].get("key") == key]

    def states(self, replies: list[dict]) -> list[str]:
        return [r["state"] for r in replies if r["op"] == "state"]

    def ask(self, d, op: str, id: int, **fields) -> dict:
        d.step(post={"vorelMirvok": 1, "op": op, "id": id, **fields})
        return self.wait_reply(d, lambda r: r.get("id") == id)


class StoreAppImage(Store):
    def test_install_list_launch_and_refusals(self):
        shell, d = self.start_store()
        first = self.wait_reply(d, lambda r: True)
        self.assertEqual(first, {"vorelMirvokReply": 1, "op": "hello", "ok": True})
        self.assertEqual(self.replies(d)[0]["keys"], ["vorelMirvokReply", "op", "ok"])

        # Only the number 1 marks a request.
        d.step(post={"vorelMirvok": "1", "op": "hello"})
        d.step(post={"vorelMirvok": 1, "op": "nonsense", "id": 90})
        d.step(post={"vorelMirvok": 1, "op": "hello"})
        self.ask(d, "installed", 1)
        self.assertEqual([b["reply"]["op"] for b in self.replies(d)], ["hello", "hello", "installed"])

        # An AppImage from the platform, fetched with the page's cookies.
        d.step(cookie="store_pass=e2e-cookie; path=/; Secure")
        name = "vorel-tool-1.2.3-x86_64.AppImage"
        marker = self.workdir / "tool.marker"
        program = marker_script(marker, 300)
        self.standin.script({"/dl/" + name: {"body": program.decode(), "content_type": "application/octet-stream"}})
        replies = self.install(d, key="tool", url=self.dl(name) + "?from=store", size=len(program))
        installed = self.apps / name
        self.assertEqual(self.states(replies), ["downloading", "verifying", "installing", "installed"], replies)
        self.assertEqual(replies[-1], {"vorelMirvokReply": 1, "op": "state", "key": "tool", "state": "installed",
                                       "path": str(installed)})
        last_progress = [r for r in replies if r["op"] == "progress"][-1]
        self.assertEqual(last_progress, {"vorelMirvokReply": 1, "op": "progress", "key": "tool",
                                         "received": len(program), "total": len(program), "rate": 0})
        verifying = next(i for i, r in enumerate(replies) if r.get("state") == "verifying")
        self.assertEqual(replies.index(last_progress), verifying - 1)
        self.assertEqual(installed.read_bytes(), program)
        self.assertEqual(stat.S_IMODE(installed.stat().st_mode), 0o755)
        self.assertEqual(list(self.downloads.iterdir()), [])
        fetched = self.standin.requests_to("/dl/" + name)
        self.assertEqual(len(fetched), 1)
        self.assertIn("store_pass=e2e-cookie", fetched[0]["headers"].get("Cookie", ""))

        # The listing, over real files and folders.
        self.assertNotIn("vorel", str(self.apps).lower())  # so that only file names carry the brand
        plain_marker = self.workdir / "plain.marker"
        for entry in ("Tool-1.2.3-x86_64.AppImage", "x86_64.AppImage", "Tool-build2.AppImage",
                      "tool.appimage", "Foo.AppImage.AppImage", "notes.txt"):
            (self.apps / entry).write_bytes(b"")
        (self.apps / "Tool.AppImage").write_bytes(marker_script(plain_marker, 200))
        (self.apps / "Tool.AppImage").chmod(0o755)
        (self.apps / "Kit.AppImage").mkdir()
        upper_marker = self.workdir / "upper.marker"
        (self.apps / "VOREL-Up.AppImage").write_bytes(marker_script(upper_marker, 200))
        (self.apps / "VOREL-Up.AppImage").chmod(0o755)
        (self.apps / "vorel-noexec.AppImage").write_bytes(marker_script(upper_marker, 200))
        (self.apps / "vorel-noexec.AppImage").chmod(0o644)
        listed = self.ask(d, "installed", 2)["apps"]
        for app in listed:
            self.assertEqual(list(app), ["key", "location", "name", "version"])
        table = {
            name: ("vorel-tool-1.2.3-x86_64", "1.2.3"),
            "Tool-1.2.3-x86_64.AppImage": ("Tool-1.2.3-x86_64", "1.2.3"),
            "x86_64.AppImage": ("x86_64", "64"),
            "Tool.AppImage": ("Tool", ""),
            "Tool-build2.AppImage": ("Tool-build2", "2"),
            "tool.appimage": ("tool.appimage", ""),
            "Foo.AppImage.AppImage": ("Foo", ""),
            "Kit.AppImage": ("Kit", ""),
            "VOREL-Up.AppImage": ("VOREL-Up", ""),
            "vorel-noexec.AppImage": ("vorel-noexec", ""),
        }
        self.assertEqual(sorted(listed, key=lambda a: a["key"]), sorted(
            [{"key": k, "location": str(self.apps / k), "name": n, "version": v} for k, (n, v) in table.items()],
            key=lambda a: a["key"]))

        # Launching: the brand word decides, then the file must be there.
        launches = [
            (str(installed), None, marker),
            ('"' + str(self.apps / "VOREL-Up.AppImage") + '"', None, upper_marker),
            (str(self.apps / "Tool.AppImage"), "not a Vorel program", None),
            (str(self.apps / "vorel-missing.AppImage"), "not installed", None),
            (str(self.apps / "vorel-noexec.AppImage"), "Permission denied (os error 13)", None),
        ]
        for n, (path, error, started) in enumerate(launches, start=10):
            with self.subTest(path=path):
                answer = self.ask(d, "launch", n, path=path)
                want = {"vorelMirvokReply": 1, "op": "launched", "id": n}
                if error:
                    want["error"] = error
                self.assertEqual(answer, want)
                if started:
                    self.assertTrue(wait_until(started.exists), f"{path} did not run")
                    self.assertEqual(started.read_text(), "ran \n")
        self.assertFalse(plain_marker.exists())

        # Addresses off the platform, with a port or over http: no job at all.
        self.standin.script({"/dl/vorel-x.AppImage": {"body": "x"}})
        for n, url in enumerate(["https://other.localhost/dl/vorel-x.AppImage",
                                 "https://app.vorel.localhost:443/dl/vorel-x.AppImage",
                                 "http://app.vorel.localhost/dl/vorel-x.AppImage",
                                 "https://xvorel.localhost/dl/vorel-x.AppImage",
                                 "https://app.vorel.localhost.other.localhost/dl/vorel-x.AppImage"]):
            with self.subTest(url=url):
                replies = self.install(d, key=f"far{n}", url=url)
                self.assertEqual(replies, [{"vorelMirvokReply": 1, "op": "state", "key": f"far{n}",
                                            "state": "failed", "reason": "not a Vorel address"}])
        self.assertEqual(self.standin.requests_to("/dl/vorel-x.AppImage"), [])
        self.assertEqual(d.step(encoded=True)["lengths"], [len(program)])

        replies = self.install(d, key="gone", url=self.dl("vorel-gone.AppImage"))
        self.assertEqual(replies[-1]["state"], "failed")
        self.assertEqual(replies[-1]["reason"], "download 404")
        self.assertEqual(list(self.downloads.iterdir()), [])
        shell.check_alive()

    def test_streamed_package_cancel_and_catalogue_size(self):
        shell, d = self.start_store()

        # 5 MiB with no length and no catalogue size: chunks of about 2, 2, 1 MiB.
        big = "vorel-big.AppImage"
        # Paced, so that the page reads small pieces: a piece that arrives
        # while a chunk is in flight is read whole and may make that chunk big.
        self.standin.script({"/dl/" + big: {"stream": {"bytes": 5 * MiB, "piece": 65536, "delay": 0.02}}})
        replies = self.install(d, key="big", url=self.dl(big))
        self.assertEqual(self.states(replies), ["downloading", "verifying", "installing", "installed"], replies)
        progress = [r for r in replies if r["op"] == "progress"]
        self.assertEqual(progress[-1], {"vorelMirvokReply": 1, "op": "progress", "key": "big",
                                        "received": 5 * MiB, "total": 5 * MiB, "rate": 0})
        for before, after in zip(progress[:-2], progress[1:-1]):
            self.assertLess(before["received"], after["received"])
        for r in progress[:-1]:
            self.assertEqual(r["total"], 0)
            self.assertGreater(r["rate"], 0)
        encoded = d.step(encoded=True)
        lengths = encoded["lengths"]
        self.assertEqual(len(lengths), 3, lengths)
        self.assertEqual(sum(lengths), 5 * MiB)
        for n in lengths[:2]:
            self.assertTrue(2 * MiB <= n < 3 * MiB, lengths)
        self.assertLessEqual(encoded["sliceMax"], 32768)
        self.assertEqual((self.apps / big).read_bytes(), pattern(5 * MiB))

        # Cancelled while the body still arrives: no file anywhere.
        slow = "vorel-slow.AppImage"
        self.standin.script({"/dl/" + slow: {"stream": {"bytes": 8 * MiB, "piece": 65536, "delay": 0.05}}})
        d.step(post={"vorelMirvok": 1, "op": "install", "key": "slow", "url": self.dl(slow)})
        self.assertTrue(wait_until(lambda: (self.downloads / slow).exists()), "the download never began")
        d.step(post={"vorelMirvok": 1, "op": "cancel", "key": "slow"})
        last = self.wait_reply(d, lambda r: r.get("key") == "slow" and r.get("state") in
                               ("installed", "failed", "cancelled"))
        self.assertEqual(last["state"], "cancelled", last)
        self.assertTrue(last["reason"])
        self.assertTrue(wait_until(lambda: not (self.downloads / slow).exists()), "the partial file stayed")
        self.assertFalse((self.apps / slow).exists())

        # The catalogue size may be off by 4096 bytes, not by 4097.
        tol = "vorel-tol.AppImage"
        body = "#!/bin/sh\n" + "#" * 990
        self.standin.script({"/dl/" + tol: {"body": body}})
        passed = self.install(d, key="tol-pass", url=self.dl(tol), size=len(body) + 4096)
        self.assertEqual(self.states(passed)[-1], "installed", passed)
        failed = self.install(d, key="tol-fail", url=self.dl(tol), size=len(body) + 4097)
        self.assertEqual(failed[-1]["reason"], "size differs from the catalogue")
        self.assertEqual(self.states(failed), ["downloading", "verifying", "failed"])
        self.assertTrue(wait_until(lambda: list(self.downloads.iterdir()) == []))
        shell.check_alive()


class StoreDebian(Store):
    def test_deb_goes_to_pkexec(self):
        recorders = self.recorders()
        pkexec = recorders.bin / "pkexec"
        pkexec.write_text(PKEXEC.format(python=sys.executable))
        pkexec.chmod(0o755)
        mode = recorders.bin / "pkexec.mode"
        shell, d = self.start_store(path_prepend=[recorders.bin])
        deb = "vorel-pkg_1.0_amd64.deb"
        package = b"!<arch>\n" + b"d" * 400
        self.standin.script({"/dl/" + deb: {"body": package.decode()}})
        path = self.downloads / deb

        for n, (how, state) in enumerate([("0", {"state": "installed", "path": ""}),
                                          ("1", {"state": "failed", "reason": "installer exit 1"}),
                                          ("kill", {"state": "failed", "reason": "installer exit -1"})]):
            with self.subTest(pkexec=how):
                mode.write_text(how)
                replies = self.install(d, key=f"deb{n}", url=self.dl(deb))
                self.assertEqual(replies[-1], {"vorelMirvokReply": 1, "op": "state", "key": f"deb{n}", **state})
                self.assertEqual(recorders.calls("pkexec")[-1], [["apt-get", "install", "-y", str(path)],
                                                                 len(package)])
                self.assertFalse(path.exists())
        self.assertEqual(len(recorders.calls("pkexec")), 3)

        # The page's kind makes a .deb an AppImage.
        replies = self.install(d, key="as-appimage", url=self.dl(deb), kind="AppImage")
        self.assertEqual(replies[-1]["path"], str(self.apps / deb))
        self.assertEqual(stat.S_IMODE((self.apps / deb).stat().st_mode), 0o755)
        self.assertEqual(len(recorders.calls("pkexec")), 3)

        # Accepted as a download, refused as a package; the file stays.
        self.standin.script({"/dl/vorel-setup.exe": {"body": "MZ"}})
        replies = self.install(d, key="exe", url=self.dl("vorel-setup.exe"))
        self.assertEqual(replies[-1]["reason"], "unknown package kind")
        self.assertEqual(self.states(replies), ["downloading", "verifying", "installing", "failed"])
        # The bridge's cancel is not waited for: a later call comes after it.
        self.ask(d, "installed", 50)
        self.assertEqual((self.downloads / "vorel-setup.exe").read_bytes(), b"MZ")

    def test_no_home_lists_nothing(self):
        shell, d = self.start_store(env={"HOME": None})
        self.assertEqual(self.ask(d, "installed", 1)["apps"], [])
        # A launch request without a path is refused by the brand test.
        self.assertEqual(self.ask(d, "launch", 2)["error"], "not a Vorel program")


if __name__ == "__main__":
    harness.main()
