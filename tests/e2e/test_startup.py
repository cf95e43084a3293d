#!/usr/bin/env python3
"""The shell starts, its window "main" loads the panel page from the stand-in,
and the page sees the shell's globals and bridge; the process around it: the
WebKit switches its web processes get, the aborts before any window (an
argument that is not UTF-8, no display) and the exit code once the last
window is closed."""

import os
import signal
import subprocess
import time

import harness
from test_windows import WindowsTest, driver_url

OFF = {"VOREL_SHARED_SIGNIN": "0", "LANG": "en_US.UTF-8"}
SWITCHES = ("WEBKIT_DISABLE_DMABUF_RENDERER", "WEBKIT_DISABLE_COMPOSITING_MODE")


def environ_of(pid: int) -> dict[str, str]:
    with open(f"/proc/{pid}/environ", "rb") as f:
        pairs = [item.split(b"=", 1) for item in f.read().split(b"\0") if b"=" in item]
    return {k.decode(): v.decode("utf-8", "replace") for k, v in pairs}


def web_processes(shell: harness.Shell) -> list[int]:
    found = []
    for pid in shell.descendants():
        try:
            if os.path.basename(os.readlink(f"/proc/{pid}/exe")) == "WebKitWebProcess":
                found.append(pid)
        except OSError:
            pass
    return found


class Startup(harness.ShellTest):
    def test_main_window_loads_the_panel_page(self):
        shell = self.start_shell(env={"LANG": "en_US.UTF-8", "VOREL_SHARED_SIGNIN": "0"})
        seen = self.wait_report("panel", shell)["body"]
        panel_url = self.panel_url()

        self.assertEqual(seen["href"], panel_url)
        self.assertEqual(seen["vorel"], "object")
        self.assertEqual(seen["panelUrl"], panel_url)
        self.assertEqual(seen["bootLang"], "en")
        self.assertEqual(seen["ready"], {"ok": True, "value": None})

        loads = [r for r in self.standin.requests_to("/app/" + self.settings["panel_id"])
                 if r["method"] == "GET"]
        self.assertTrue(loads, "the stand-in saw no request for the panel page")
        self.assertEqual(loads[0]["host"], self.settings["app_host"])
        self.assertEqual(loads[0]["query"], self.settings["panel_query"])

        # The window keeps the panel's name; the page's own title is another.
        self.assertNotEqual(seen["title"], self.settings["panel_name_en"])
        shell.wait_window()
        deadline = time.monotonic() + harness.START_BOUND
        while True:
            titles = [t for _, t in shell.windows()]
            if self.settings["panel_name_en"] in titles or time.monotonic() > deadline:
                break
            time.sleep(0.2)
        self.assertIn(self.settings["panel_name_en"], titles)

        shell.wait_stderr("[vorel-signin] start: off")



class Process(WindowsTest):
    def test_webkit_switches_set_where_absent_and_kept_where_present(self):
        cases = [
            # (environment given, what every web process sees)
            ({k: None for k in SWITCHES}, {k: "1" for k in SWITCHES}),
            ({SWITCHES[0]: None, SWITCHES[1]: "0"}, {SWITCHES[0]: "1", SWITCHES[1]: "0"}),
            ({SWITCHES[0]: "", SWITCHES[1]: "yes"}, {SWITCHES[0]: "", SWITCHES[1]: "yes"}),
        ]
        for env, want in cases:
            with self.subTest(env=env):
                self.standin.reset()
                shell = self.start_shell(env={**OFF, **env})
                self.wait_report("panel", shell)
                pids = harness.wait_until(lambda: web_processes(shell), "a web process", shell=shell)
                for pid in pids:
                    seen = environ_of(pid)
                    self.assertEqual({k: seen.get(k) for k in SWITCHES}, want, pid)
                shell.cleanup()

    def test_aborts_before_any_window(self):
        # An argument that is not UTF-8, anywhere, even beside the state mode.
        for args in ([b"\xff"], ["--vorel-signin-state", b"x\xc3"], [self.panel_url(), b"\xed\xa0\x80"]):
            with self.subTest(args=args):
                shell = self.start_shell(args=args, env=OFF)
                self.assertEqual(shell.wait_exit(), -signal.SIGABRT, shell.stderr())
                self.assertNotIn("signed", shell.stdout())
                self.assertEqual(shell.windows(), [])
        # No display: the framework gives up while the application is built.
        shell = self.start_shell(env={**OFF, "DISPLAY": None, "WAYLAND_DISPLAY": None})
        self.assertEqual(shell.wait_exit(), -signal.SIGABRT, shell.stderr())
        self.assertIn("error while running vorel desktop shell", shell.stderr())
        self.assertEqual(self.standin.requests_to("/app/" + self.settings["panel_id"]), [])

    def test_exit_code_once_the_last_window_is_closed(self):
        shell, page = self.start_driver("exit-main")
        main = self.wait_window_titled(shell, self.settings["panel_name_en"])
        # A second window keeps the process alive after "main" is closed.
        self.assertEqual(page.call("vorel_open_window", {"url": driver_url(self, "exit-extra"), "title": "t-extra"}),
                         {"ok": True, "value": None})
        extra = self.wait_window_titled(shell, "t-extra")
        subprocess.run(["wmctrl", "-ic", main], check=True, timeout=20)
        harness.wait_until(lambda: main not in [w for w, _ in shell.windows()], "the main window closed", shell=shell)
        self.assertTrue(shell.alive())
        # Closed the way the user's close button closes it: the loop ends, and
        # its exit code is the process's.
        subprocess.run(["wmctrl", "-ic", extra], check=True, timeout=20)
        self.assertEqual(shell.wait_exit(), 0, shell.stderr())

if __name__ == "__main__":
    harness.main()
