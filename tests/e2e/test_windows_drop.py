#!/usr/bin/env python3
"""Native file drops, with real XDND drags made by a small GTK drag source
(tests/e2e/drag_source.cpp) and the pointer moved by xdotool: an extra
window takes a drag of files itself and tells its pages through the
framework's drag events, with no DOM drop; a drag of text still reaches its
page; the window "main", where the native handling is off, leaves every
drop, files included, to the page."""

from __future__ import annotations

import subprocess
import threading
import time
from pathlib import Path

import harness
from test_windows import WindowsTest, driver_url, frame_rect, wait_until

OK = {"ok": True, "value": None}
EVENTS = ("vorel://drag-enter", "vorel://drag-over", "vorel://drag-drop", "vorel://drag-leave")

# Records the DOM drag events and the framework's drag events of the page.
WATCH = """
window.__dom = [];
window.__fw = [];
for (const type of ["dragenter", "dragover", "drop"]) {
  document.addEventListener(type, (e) => {
    e.preventDefault();
    const dt = e.dataTransfer;
    const drop = type === "drop" && dt;
    window.__dom.push({type, types: dt ? Array.from(dt.types) : [], files: dt ? dt.files.length : -1,
                       uris: drop ? dt.getData("text/uri-list") : "", text: drop ? dt.getData("text/plain") : ""});
  });
}
for (const name of %s) {
  await window.__VOREL__.event.listen(name, (e) => window.__fw.push({event: e.event, payload: e.payload}));
}
return true;
""" % list(EVENTS)

SEEN = "return {dom: window.__dom, fw: window.__fw};"


def xdotool(*args: str) -> None:
    subprocess.run(["xdotool", *args], check=True, timeout=20, capture_output=True)


class DragSource:
    """The helper's window, placed at (x, y); drags from its middle."""

    def __init__(self, test: WindowsTest, title: str, args: list[str]) -> None:
        self.proc = subprocess.Popen([test.settings["drag_source"], "--title", title, *args],
                                     stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        test.addCleanup(self.end)
        self.lines: list[str] = []
        threading.Thread(target=self._read, daemon=True).start()
        wait_until(lambda: "ready" in self.lines, "the drag source shown")
        self.win = wait_until(lambda: self._find(title), "the drag source's window")

    def _read(self) -> None:
        for line in self.proc.stdout:
            self.lines.append(line.strip())

    @staticmethod
    def _find(title: str) -> str | None:
        r = subprocess.run(["xdotool", "search", "--name", f"^{title}$"], capture_output=True, text=True)
        ids = r.stdout.split()
        return hex(int(ids[0])) if ids else None

    def end(self) -> None:
        self.proc.terminate()
        try:
            self.proc.wait(timeout=5)
        except subprocess.TimeoutExpired:
            self.proc.kill()

    def drag_to(self, target: str) -> None:
        """Presses in the source, moves in steps to the target's middle, releases."""
        xdotool("windowmove", "--sync", str(int(self.win, 16)), "20", "20")
        xdotool("windowactivate", "--sync", str(int(self.win, 16)))
        sx, sy, sw, sh = wait_until(lambda: frame_rect(self.win), "the source's place")
        tx, ty, tw, th = wait_until(lambda: frame_rect(target), "the target's place")
        start = (sx + sw // 2, sy + sh // 2)
        end = (tx + tw // 2, ty + th // 2)
        xdotool("mousemove", "--sync", str(start[0]), str(start[1]))
        xdotool("mousedown", "1")
        steps = 24
        for i in range(1, steps + 1):
            x = start[0] + (end[0] - start[0]) * i // steps
            y = start[1] + (end[1] - start[1]) * i // steps
            xdotool("mousemove", str(x), str(y))
            time.sleep(0.05)  # pacing, so that each motion is its own event
        for dx in (3, -3, 0):  # a few motions over the target before the release
            xdotool("mousemove", str(end[0] + dx), str(end[1]))
            time.sleep(0.1)
        xdotool("mouseup", "1")


class FileDrops(WindowsTest):
    def setUp(self) -> None:
        super().setUp()
        self.shell, self.main = self.start_driver("dmain")
        self.main_win = self.wait_window_titled(self.shell, self.settings["panel_name_en"])
        self.file = Path(self.workdir) / "dropped file.txt"
        self.file.write_text("dropped\n")

    def open_extra(self) -> tuple[harness.StepPage, str]:
        since = self.report_count()
        self.assertEqual(self.main.call("vorel_open_window", {"url": driver_url(self, "dx"), "label": "vorel-battle-drop",
                                                              "title": "t-drop", "width": 900, "height": 700}), OK)
        page = self.wait_page(chan="dx", since=since, shell=self.shell)
        return page, self.wait_window_titled(self.shell, "t-drop")

    def dropped(self, page, what: str, want) -> dict:
        return wait_until(lambda: (lambda s: s if want(s) else None)(page.js(SEEN)), what, shell=self.shell,
                          detail=lambda: page.js(SEEN))

    def test_extra_window_takes_files_and_tells_its_pages(self):
        page, win = self.open_extra()
        self.assertIs(page.js(WATCH), True)

        DragSource(self, "t-src-files", ["--uri", self.file.as_uri()]).drag_to(win)
        seen = self.dropped(page, "the framework's drop event",
                            lambda s: any(e["event"] == "vorel://drag-drop" for e in s["fw"]))
        names = [e["event"] for e in seen["fw"]]
        self.assertEqual(names[0], "vorel://drag-enter", names)
        self.assertEqual(names[-1], "vorel://drag-drop", names)
        self.assertNotIn("vorel://drag-leave", names)
        drop = seen["fw"][-1]["payload"]
        self.assertEqual(drop["paths"], [str(self.file)])
        self.assertEqual(set(drop["position"]), {"x", "y"})
        # Taken by the framework: the page saw no DOM drag event at all.
        self.assertEqual(seen["dom"], [])

        # A drag of text is not the framework's: the page gets it as a DOM drop.
        DragSource(self, "t-src-text", ["--text", "plain words"]).drag_to(win)
        seen = self.dropped(page, "a DOM drop of text", lambda s: any(e["type"] == "drop" for e in s["dom"]))
        self.assertEqual([e for e in seen["dom"] if e["type"] == "drop"],
                         [{"type": "drop", "types": ["text/plain"], "files": 0, "uris": "", "text": "plain words"}])
        self.assertEqual([e["event"] for e in seen["fw"]].count("vorel://drag-drop"), 1)

    def test_main_window_leaves_drops_to_the_page(self):
        self.assertIs(self.main.js(WATCH), True)
        DragSource(self, "t-src-main", ["--uri", self.file.as_uri()]).drag_to(self.main_win)
        seen = self.dropped(self.main, "a DOM drop of the file", lambda s: any(e["type"] == "drop" for e in s["dom"]))
        drops = [e for e in seen["dom"] if e["type"] == "drop"]
        self.assertEqual(len(drops), 1, drops)
        # WebKit shows the page the drag's kinds (it keeps file addresses to itself).
        self.assertIn("text/uri-list", drops[0]["types"], drops)
        self.assertTrue(any(e["type"] == "dragenter" for e in seen["dom"]), seen["dom"])
        self.assertEqual(seen["fw"], [])


if __name__ == "__main__":
    harness.main()
