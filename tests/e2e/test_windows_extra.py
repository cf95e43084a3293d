#!/usr/bin/env python3
"""vorel_open_window and vorel_open_app_window through real windows: labels,
titles, sizes, the extra window's preamble and injected script, an existing
label brought forward, refused addresses, and the second shell process."""

from __future__ import annotations

import os
import signal
import subprocess
import time

import harness
from test_windows import WindowsTest, active_window, driver_url, size, wait_until, wm_state, MAXIMIZED

OK = {"ok": True, "value": None}


def not_allowed(cmd: str) -> dict:
    return {"ok": False, "error": f"Command {cmd} not allowed by ACL", "type": "string"}


def refused(text: str) -> dict:
    return {"ok": False, "error": text, "type": "string"}


def cmdline(pid: int) -> list[str]:
    try:
        with open(f"/proc/{pid}/cmdline", "rb") as f:
            return [a.decode("utf-8", "replace") for a in f.read().split(b"\0")[:-1]]
    except OSError:
        return []


def processes_of(binary: str) -> dict[int, list[str]]:
    """Every live process whose executable is the shell binary."""
    real = os.path.realpath(binary)
    found = {}
    for d in os.listdir("/proc"):
        if not d.isdigit():
            continue
        try:
            if os.path.realpath(f"/proc/{d}/exe") != real:
                continue
            with open(f"/proc/{d}/stat") as f:
                if f.read().rsplit(")", 1)[1].split()[0] == "Z":
                    continue
        except OSError:
            continue
        found[int(d)] = cmdline(int(d))
    return found


def windows_of_pid(pid: int) -> list[tuple[str, str]]:
    r = subprocess.run(["wmctrl", "-lp"], capture_output=True, text=True, timeout=20)
    out = []
    for line in r.stdout.splitlines():
        parts = line.split(None, 4)
        if len(parts) >= 4 and parts[2] == str(pid):
            out.append((parts[0], parts[4] if len(parts) == 5 else ""))
    return out


def activate(win: str) -> None:
    subprocess.run(["xdotool", "windowactivate", "--sync", str(int(win, 16))], timeout=20,
                   capture_output=True)
    wait_until(lambda: active_window() == int(win, 16), f"window {win} active")


class ExtraWindows(WindowsTest):
    def setUp(self) -> None:
        super().setUp()
        self.shell, self.main = self.start_driver("xmain")
        self.main_win = self.wait_window_titled(self.shell, self.settings["panel_name_en"])

    def open(self, args: dict) -> dict:
        return self.main.call("vorel_open_window", args)

    def window_ids(self) -> set[str]:
        return {w for w, _ in self.shell.windows()}

    def settle(self) -> None:
        """Waits until the main thread has run every window request sent so
        far: a size request sent after them takes effect only after them."""
        want = (1000 + len(self.window_ids()), 700)
        self.assertEqual(self.main.call("vorel_window_ctl", {"op": "size", "width": want[0], "height": want[1]}), OK)
        wait_until(lambda: size(self.main_win) == want, f"main window at {want}", shell=self.shell)

    def assert_not_loaded(self, chan: str) -> None:
        loads = [r for r in self.standin.requests() if r["path"] == "/pages/windows_driver.html"
                 and f"chan={chan}" in r["query"]]
        self.assertEqual(loads, [], f"no page was opened for {chan}")

    def test_open_window_labels_titles_and_preamble(self):
        brand = self.settings["brand_fa"]
        panel_url = self.settings["panel_url"]

        # No label: "vorel-game", titled with the brand word, 1280 x 800.
        since = self.report_count()
        self.assertEqual(self.open({"url": driver_url(self, "game1")}), OK)
        game = self.wait_page(chan="game1", since=since, shell=self.shell)
        game_win = self.wait_window_titled(self.shell, brand)
        wait_until(lambda: size(game_win) == (1280, 800), "the game window at 1280 x 800", shell=self.shell)
        self.assertFalse(MAXIMIZED & wm_state(game_win))
        wait_until(lambda: active_window() == int(game_win, 16), "the new window focused", shell=self.shell)

        # Its preamble names the panel address, not its own, and no language.
        self.assertEqual(game.load["panelUrl"], panel_url)
        self.assertEqual(game.load["bootLang"], "<undefined>")
        for key in ("desktop", "installed", "guard"):
            self.assertIs(game.load[key], True, key)
        self.assertEqual(game.load["scopeTarget"], "function")
        self.assertEqual(game.load["bridge"], "object")
        # ... and its label matches no grant: every command is refused.
        for cmd in ("vorel_window_ctl", "tts_available", "vorel_open_window"):
            with self.subTest(cmd=cmd):
                self.assertEqual(game.call(cmd, {"op": "size", "url": driver_url(self, "nope")}), not_allowed(cmd))

        # The same label again (or one that cleans to it) brings it forward.
        for label in (None, "", "\u0628\u0627\u0632\u06cc", "!!! ***"):
            with self.subTest(label=label):
                activate(self.main_win)
                before = self.window_ids()
                args = {"url": driver_url(self, "game2"), "title": "other", "width": 600}
                if label is not None:
                    args["label"] = label
                self.assertEqual(self.open(args), OK)
                wait_until(lambda: active_window() == int(game_win, 16), "the game window forward",
                           shell=self.shell)
                self.assertEqual(self.window_ids(), before)
        self.assert_not_loaded("game2")
        self.assertEqual(size(game_win), (1280, 800))

        # A refused address never brings the existing window forward.
        activate(self.main_win)
        for url, text in (
            (driver_url(self, "game3").replace("https:", "http:"), "vorel_open_window: foreign host refused"),
            (driver_url(self, "game3", host=self.settings["second_host"]), "vorel_open_window: foreign host refused"),
            (driver_url(self, "game3", host=self.settings["domain"]), "vorel_open_window: foreign host refused"),
            ("file:///etc/passwd", "vorel_open_window: foreign host refused"),
            ("not an address", "vorel_open_window: bad address"),
            ("https://", "vorel_open_window: bad address"),
        ):
            with self.subTest(url=url):
                self.assertEqual(self.open({"url": url, "label": "vorel-game"}), refused(text))
        self.settle()
        self.assertEqual(active_window(), int(self.main_win, 16))
        self.assert_not_loaded("game3")

        # "Game 1!" is the label "Game1".
        since = self.report_count()
        self.assertEqual(self.open({"url": driver_url(self, "g1"), "label": "Game 1!", "title": "t-game1"}), OK)
        self.wait_page(chan="g1", since=since, shell=self.shell)
        g1_win = self.wait_window_titled(self.shell, "t-game1")
        activate(self.main_win)
        before = self.window_ids()
        self.assertEqual(self.open({"url": driver_url(self, "g1b"), "label": "Game1", "title": "t-g1b"}), OK)
        wait_until(lambda: active_window() == int(g1_win, 16), "Game1 forward", shell=self.shell)
        self.assertEqual(self.window_ids(), before)
        self.assert_not_loaded("g1b")

        # 60 allowed characters are cut to 48; this label is granted commands.
        long_label = "vorel-battle-" + "a" * 35 + "b" * 12
        self.assertEqual(len(long_label), 60)
        since = self.report_count()
        self.assertEqual(self.open({"url": driver_url(self, "long"), "label": long_label, "title": "t-long",
                                    "width": 100, "height": 100}), OK)
        battle = self.wait_page(chan="long", since=since, shell=self.shell)
        long_win = self.wait_window_titled(self.shell, "t-long")
        # Created at 480 x 360 at least; the window command goes down to 320 x 240.
        wait_until(lambda: size(long_win) == (480, 360), "the small window at 480 x 360", shell=self.shell)
        self.assertEqual(battle.call("vorel_window_ctl", {"op": "size", "width": 100, "height": 100}), OK)
        wait_until(lambda: size(long_win) == (320, 240), "the battle window at 320 x 240", shell=self.shell)
        before = self.window_ids()
        self.assertEqual(self.open({"url": driver_url(self, "long2"), "label": long_label[:48] + "zz"}), OK)
        self.settle()
        self.assertEqual(self.window_ids(), before)
        self.assert_not_loaded("long2")
        # Own-page commands still refuse it: it is not the window "main".
        self.assertEqual(battle.call("vorel_gate_open")["ok"], False)

        # "main" brings the main window forward; "Main" is another label.
        activate(game_win)
        before = self.window_ids()
        self.assertEqual(self.open({"url": driver_url(self, "m1"), "label": "main"}), OK)
        wait_until(lambda: active_window() == int(self.main_win, 16), "main forward", shell=self.shell)
        self.assertEqual(self.window_ids(), before)
        self.assert_not_loaded("m1")
        since = self.report_count()
        self.assertEqual(self.open({"url": driver_url(self, "m2"), "label": "Main", "title": "t-Main"}), OK)
        big_main = self.wait_page(chan="m2", since=since, shell=self.shell)
        self.wait_window_titled(self.shell, "t-Main")
        self.assertEqual(big_main.call("vorel_window_ctl", {"op": "size"}), not_allowed("vorel_window_ctl"))

        # An empty title stays empty; the port, path and query are not examined.
        before = self.window_ids()
        self.assertEqual(self.open({"url": driver_url(self, "empty"), "label": "empty", "title": ""}), OK)
        new = wait_until(lambda: self.window_ids() - before, "the untitled window", shell=self.shell)
        self.assertEqual([t for w, t in self.shell.windows() if w in new], [""])
        port_url = f"https://{self.settings['app_host']}:9/elsewhere?x=1#f"
        self.assertEqual(self.open({"url": port_url, "label": "port", "title": "t-port"}), OK)
        self.wait_window_titled(self.shell, "t-port")

        # A "private-" window may close itself.
        since = self.report_count()
        self.assertEqual(self.open({"url": driver_url(self, "priv"), "label": "private-x", "title": "t-priv"}), OK)
        priv = self.wait_page(chan="priv", since=since, shell=self.shell)
        priv_win = self.wait_window_titled(self.shell, "t-priv")
        self.standin.script({f"/windows/step/priv/{priv.n}": {"body": {"call": "vorel_window_ctl",
                                                                        "args": {"op": "close"}}}})
        wait_until(lambda: priv_win not in self.window_ids(), "the private window closed", shell=self.shell)
        # The label is free again: a new window opens under it.
        since = self.report_count()
        self.assertEqual(self.open({"url": driver_url(self, "priv2"), "label": "private-x", "title": "t-priv"}), OK)
        self.wait_page(chan="priv2", since=since, shell=self.shell)
        self.assertTrue(self.shell.alive())

    def test_open_app_window_starts_a_second_shell(self):
        binary = self.settings["binary"]
        own = set(processes_of(binary))

        for url, text in (
            ("not an address", "bad address"),
            (driver_url(self, "app0").replace("https:", "http:"), "foreign host refused"),
            (driver_url(self, "app0", host=self.settings["second_host"]), "foreign host refused"),
        ):
            with self.subTest(url=url):
                self.assertEqual(self.main.call("vorel_open_app_window", {"url": url}), refused(text))
                self.assertEqual(set(processes_of(binary)) - own, set())

        # Written by the page in a form the URL parser rewrites: blanks around
        # it, capitals, the default port and a dot segment.
        url = driver_url(self, "app2", query="x=%20y")
        host = self.settings["app_host"]
        raw = " " + url.replace(f"https://{host}/pages/", f"HTTPS://{host.upper()}:443/pages/./", 1) + "\t"
        self.assertNotEqual(raw, url)
        since = self.report_count()
        self.assertEqual(self.main.call("vorel_open_app_window", {"url": raw}), OK)
        others = wait_until(lambda: {p: c for p, c in processes_of(binary).items() if p not in own},
                            "a second shell process", shell=self.shell)
        self.assertEqual(len(others), 1, others)
        (pid, argv), = others.items()
        try:
            # Started from the running executable with the address as the
            # parser writes it, not as the page wrote it.
            self.assertEqual(argv[1:], [url])
            self.assertEqual(os.path.realpath(f"/proc/{pid}/exe"), os.path.realpath(binary))
            second = self.wait_page(chan="app2", since=since, shell=self.shell)
            self.assertEqual(second.load["href"], url)
            # Its own window "main", with its start address in the preamble.
            self.assertEqual(second.load["panelUrl"], url)
            self.assertEqual(second.load["bootLang"], "en")
            wait_until(lambda: windows_of_pid(pid), "the second process's window", shell=self.shell)
            self.assertEqual(second.call("vorel_app_ready"), OK)
        finally:
            end_process_tree(pid)
        self.assertTrue(self.shell.alive())


def end_process_tree(pid: int) -> None:
    """Ends the process and what it started (its web processes)."""
    tree = [pid]
    children: dict[int, list[int]] = {}
    for d in os.listdir("/proc"):
        if d.isdigit():
            try:
                with open(f"/proc/{d}/stat") as f:
                    ppid = int(f.read().rsplit(")", 1)[1].split()[1])
                children.setdefault(ppid, []).append(int(d))
            except (OSError, ValueError, IndexError):
                pass
    todo = [pid]
    while todo:
        for c in children.get(todo.pop(), []):
            tree.append(c)
            todo.append(c)
    for p in tree:
        try:
            os.kill(p, signal.SIGTERM)
        except ProcessLookupError:
            pass
    deadline = time.monotonic() + 10
    while time.monotonic() < deadline and any(os.path.exists(f"/proc/{p}") and cmdline(p) for p in tree):
        time.sleep(0.1)
    for p in tree:
        try:
            os.kill(p, signal.SIGKILL)
        except ProcessLookupError:
            pass


if __name__ == "__main__":
    harness.main()
