#!/usr/bin/env python3
"""vorel_window_ctl through real windows: sizes, full screen, maximised and
frame states as the window manager shows them, "front" and "close".

Also holds the helpers of the other test_windows_* files: a driver page
(pages/windows_driver.html) that runs steps scripted on the stand-in, and
small readers of X window state."""

from __future__ import annotations

import subprocess
import time
from urllib.parse import quote

import harness

BOUND = harness.REPORT_BOUND
UNKNOWN_OP = "vorel_window_ctl: unknown op"


wait_until = harness.wait_until


# ---------------------------------------------------------------------------
# X window state
def _x(*argv: str) -> str:
    return subprocess.run(argv, capture_output=True, text=True, timeout=20).stdout


def geometry(win: str) -> tuple[int, int, int, int]:
    """(x, y, width, height) as xdotool reads them: the size is the client
    window's inner size; the position counts the frame's offset twice, so
    only the size is used (see frame_rect)."""
    values = {}
    for line in _x("xdotool", "getwindowgeometry", "--shell", str(int(win, 16))).splitlines():
        if "=" in line:
            k, v = line.split("=", 1)
            values[k] = v
    return int(values.get("X", -1)), int(values.get("Y", -1)), int(values.get("WIDTH", -1)), int(values.get("HEIGHT", -1))


def size(win: str) -> tuple[int, int]:
    return geometry(win)[2:]


def frame_rect(win: str) -> tuple[int, int, int, int] | None:
    """(x, y, width, height) of the window with its frame, on the root window:
    the client's absolute corner and size widened by _NET_FRAME_EXTENTS."""
    values = {}
    for line in _x("xwininfo", "-id", win).splitlines():
        if ":" in line:
            k, v = line.split(":", 1)
            values[k.strip()] = v.strip()
    extents = frame_extents(win)
    try:
        x, y = int(values["Absolute upper-left X"]), int(values["Absolute upper-left Y"])
        w, h = int(values["Width"]), int(values["Height"])
    except (KeyError, ValueError):
        return None
    left, right, top, bottom = extents if extents and len(extents) == 4 else (0, 0, 0, 0)
    return x - left, y - top, w + left + right, h + top + bottom


def workarea() -> tuple[int, int, int, int]:
    """The window manager's work area of the first desktop (the whole screen
    when it names none)."""
    text = _x("xprop", "-root", "_NET_WORKAREA")
    if "=" in text:
        values = [int(v) for v in text.split("=", 1)[1].split(",")[:4]]
        if len(values) == 4:
            return tuple(values)
    return (0, 0, *screen_size())


def centred(win: str, tolerance: int = 1) -> bool:
    """The frame's centre is the work area's, within tolerance pixels (an odd
    leftover splits unevenly)."""
    rect = frame_rect(win)
    if rect is None:
        return False
    x, y, w, h = rect
    ax, ay, aw, ah = workarea()
    return abs((2 * x + w) - (2 * ax + aw)) <= 2 * tolerance and abs((2 * y + h) - (2 * ay + ah)) <= 2 * tolerance


def wm_state(win: str) -> set[str]:
    text = _x("xprop", "-id", win, "_NET_WM_STATE")
    return {w.strip() for w in text.split("=", 1)[-1].split(",") if "_NET_WM_STATE_" in w}


def frame_extents(win: str) -> tuple[int, ...] | None:
    text = _x("xprop", "-id", win, "_NET_FRAME_EXTENTS")
    if "=" not in text:
        return None
    return tuple(int(v) for v in text.split("=", 1)[1].split(","))


def active_window() -> int:
    text = _x("xprop", "-root", "_NET_ACTIVE_WINDOW")
    try:
        return int(text.rsplit("#", 1)[1].split(",")[0].strip(), 16)
    except (IndexError, ValueError):
        return 0


def screen_size() -> tuple[int, int]:
    w, h = _x("xdotool", "getdisplaygeometry").split()
    return int(w), int(h)


MAXIMIZED = {"_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ"}
FULLSCREEN = "_NET_WM_STATE_FULLSCREEN"
HIDDEN = "_NET_WM_STATE_HIDDEN"


# ---------------------------------------------------------------------------
class Page(harness.StepPage):
    """One document of pages/windows_driver.html, addressed by its channel."""

    area = "windows"


def driver_url(test: harness.ShellTest, chan: str | None = None, host: str | None = None,
               path: str = "/pages/windows_driver.html", query: str = "") -> str:
    parts = [query] if query else []
    if chan is not None:
        parts.append("chan=" + quote(chan))
    return f"https://{host or test.settings['app_host']}{path}" + ("?" + "&".join(parts) if parts else "")


class WindowsTest(harness.ShellTest):
    """Shell starts and driver pages for the windows tests."""

    def start_driver(self, chan: str = "main", env: dict | None = None, **kw) -> tuple[harness.Shell, Page]:
        environment = {"VOREL_SHARED_SIGNIN": "0", "LANG": "en_US.UTF-8"}
        environment.update(env or {})
        shell = self.start_shell(args=[driver_url(self, chan)], env=environment, **kw)
        return shell, self.wait_page(chan=chan, shell=shell)

    def wait_load(self, match, since: int = 0, shell: harness.Shell | None = None, bound: float = BOUND) -> dict:
        """The first windows-load report from `since` whose body passes match."""

        def found():
            for r in self.standin.reports(since):
                b = r.get("body")
                if isinstance(b, dict) and b.get("page") == "windows-load" and match(b):
                    return r
            return None

        return wait_until(found, "a page load", bound, shell)

    def wait_page(self, chan: str | None = None, href: str | None = None, since: int = 0,
                  shell: harness.Shell | None = None, bound: float = BOUND) -> Page:
        def match(b):
            return (chan is None or b.get("chan") == chan) and (href is None or b.get("href") == href)

        return Page(self, self.wait_load(match, since, shell, bound), shell)

    def report_count(self) -> int:
        return len(self.standin.reports())

    def wait_window_titled(self, shell: harness.Shell, title: str, bound: float = BOUND) -> str:
        return wait_until(lambda: next((w for w, t in shell.windows() if t == title), None),
                          f"a window titled {title!r}", bound, shell)


# ---------------------------------------------------------------------------
class WindowCtl(WindowsTest):
    def wait_size(self, win: str, want: tuple[int, int], shell: harness.Shell) -> None:
        wait_until(lambda: size(win) == want, f"inner size {want}", shell=shell)

    def test_ops_on_the_main_window(self):
        shell, page = self.start_driver("ctl")
        win = self.wait_window_titled(shell, self.settings["panel_name_en"])
        wait_until(lambda: MAXIMIZED <= wm_state(win), "the main window maximised at start", shell=shell)

        def ctl(args):
            return page.call("vorel_window_ctl", args)

        # Without a size: 1280 x 800, out of the maximised state, centred.
        self.assertEqual(ctl({"op": "size"}), {"ok": True, "value": None})
        self.wait_size(win, (1280, 800), shell)
        self.assertFalse(MAXIMIZED & wm_state(win))
        wait_until(lambda: centred(win), "the window centred with its frame", shell=shell,
                   detail=lambda: (frame_rect(win), workarea()))
        self.assertTrue(any(frame_extents(win) or ()), "the centred window has its frame")

        # The main window keeps its minimum of 480 x 360 below the command's 320 x 240.
        sizes = [
            ({"op": "size", "width": 100, "height": 100}, (480, 360)),
            ({"op": "size", "height": 600}, (1280, 600)),
            ({"op": "size", "width": None, "height": 700}, (1280, 700)),
            ({"op": "size", "width": -5, "height": 500}, (480, 500)),
            ({"op": "size", "width": 1000.9, "height": 600.4}, (1001, 600)),
            ({"op": "size", "width": 1000.5, "height": 599.5}, (1001, 600)),
            ({"op": "size", "width": 900, "height": 640, "label": "ignored"}, (900, 640)),
        ]
        for args, want in sizes:
            with self.subTest(args=args):
                self.assertEqual(ctl(args), {"ok": True, "value": None})
                self.wait_size(win, want, shell)
                # Centred as it is: at its minimum, not at the size asked for.
                wait_until(lambda: centred(win), f"the window centred at {want}", shell=shell,
                           detail=lambda: (frame_rect(win), workarea()))

        # The upper bounds: larger than this screen, the window may be kept
        # on it by the window manager, but it never exceeds 7680 x 4320.
        self.assertEqual(ctl({"op": "size", "width": 10000, "height": 5000}), {"ok": True, "value": None})
        wait_until(lambda: size(win) != (900, 640), "a new size", shell=shell)
        w, h = size(win)
        self.assertTrue(w <= 7680 and h <= 4320 and w >= 1280 and h >= 800, (w, h))

        # Full screen, then "size" leaves it.
        self.assertEqual(ctl({"op": "fullscreen"}), {"ok": True, "value": None})
        wait_until(lambda: FULLSCREEN in wm_state(win), "full screen", shell=shell)
        self.assertEqual(ctl({"op": "fullscreen"}), {"ok": True, "value": None})  # already there
        self.assertEqual(ctl({"op": "size", "width": 1000, "height": 700}), {"ok": True, "value": None})
        wait_until(lambda: FULLSCREEN not in wm_state(win) and size(win) == (1000, 700), "full screen left", shell=shell)
        wait_until(lambda: centred(win), "centred out of full screen", shell=shell,
                   detail=lambda: (frame_rect(win), workarea()))

        # Maximised, then "size" leaves it.
        self.assertEqual(ctl({"op": "maximize"}), {"ok": True, "value": None})
        wait_until(lambda: MAXIMIZED <= wm_state(win), "maximised", shell=shell)
        self.assertEqual(ctl({"op": "size", "width": 1100, "height": 720}), {"ok": True, "value": None})
        wait_until(lambda: not (MAXIMIZED & wm_state(win)) and size(win) == (1100, 720), "maximised left",
                   shell=shell)
        wait_until(lambda: centred(win), "centred out of the maximised state", shell=shell,
                   detail=lambda: (frame_rect(win), workarea()))

        # The window manager's frame off and on again.
        self.assertTrue(any(frame_extents(win) or ()), "a framed window has frame extents")
        self.assertEqual(ctl({"op": "frameless"}), {"ok": True, "value": None})
        wait_until(lambda: frame_extents(win) == (0, 0, 0, 0), "no frame", shell=shell)
        self.assertEqual(ctl({"op": "framed"}), {"ok": True, "value": None})
        wait_until(lambda: any(frame_extents(win) or ()), "the frame back", shell=shell)

        # Names are matched exactly; nothing is sent for an unknown one.
        for op in ("Size", "SIZE", " size", "size ", "", "close\u0000", "maximise"):
            with self.subTest(op=op):
                self.assertEqual(ctl({"op": op}), {"ok": False, "error": UNKNOWN_OP, "type": "string"})
        self.assertEqual(size(win), (1100, 720))

        # Arguments that cannot be taken: the bridge's text, the window stays.
        bad = ctl({"op": "close", "width": "800"})
        self.assertFalse(bad["ok"])
        self.assertTrue(bad["error"].startswith("invalid args `width` for command `vorel_window_ctl`"), bad)
        missing = ctl({"width": 800})
        self.assertFalse(missing["ok"])
        self.assertIn("missing required key op", missing["error"])
        self.assertIn(win, [w for w, _ in shell.windows()])

        # "front" on an iconified window shows it and gives it the focus.
        subprocess.run(["xdotool", "windowminimize", str(int(win, 16))], check=True, timeout=20)
        wait_until(lambda: HIDDEN in wm_state(win), "the window iconified", shell=shell)
        self.assertEqual(ctl({"op": "front"}), {"ok": True, "value": None})
        wait_until(lambda: HIDDEN not in wm_state(win) and active_window() == int(win, 16),
                   "the window shown and focused", shell=shell)
        self.assertEqual(ctl({"op": "front"}), {"ok": True, "value": None})  # already in front

        # "close" from the window "main" closes it; the page goes with it,
        # so the step is scripted without waiting for its report.
        self.standin.script({f"/windows/step/{page.chan}/{page.n}":
                             {"body": {"call": "vorel_window_ctl", "args": {"op": "close"}}}})
        wait_until(lambda: not shell.alive() or win not in [w for w, _ in shell.windows()],
                   "the main window closed")


if __name__ == "__main__":
    harness.main()
