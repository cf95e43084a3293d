#!/usr/bin/env python3
"""Speech through the injected bridge in real WebKit: the page's
"vorel.tts.*" messages, the pong only when speech is there, and the
arguments that `which` and `spd-say` (recorders on PATH) receive."""

from __future__ import annotations

import json

import harness
from test_windows import WindowsTest, driver_url, wait_until

# Posts messages to this window, then waits `ms` and gives the pongs seen.
POST_AND_COLLECT = """
const before = window.__seen.length;
for (const m of %s) window.postMessage(m, "*");
%s
await new Promise((r) => setTimeout(r, %d));
return window.__seen.slice(before).filter((m) => m.data && m.data.type === "vorel.tts.pong").map((m) => m.origin);
"""

# Ends once one pong has come (bounded), then waits a little for a second.
UNTIL_PONG = """
const t0 = Date.now();
while (Date.now() - t0 < 20000 &&
       !window.__seen.slice(before).some((m) => m.data && m.data.type === "vorel.tts.pong")) {
  await new Promise((r) => setTimeout(r, 50));
}
"""


def post(page, messages: list, until_pong: bool = False, ms: int = 300) -> list:
    return page.js(POST_AND_COLLECT % (json.dumps(messages), UNTIL_PONG if until_pong else "", ms))


class Speech(WindowsTest):
    def start(self, which_code: int):
        rec = self.recorders()
        rec.add("which", code=which_code)
        rec.add("spd-say")
        shell, page = self.start_driver("sp1", path_prepend=[rec.bin])
        return rec, shell, page

    def spoken(self, rec, count: int, shell) -> list[list[str]]:
        """The spd-say calls once there are at least count of them."""
        return wait_until(lambda: (lambda c: c if len(c) >= count else None)(rec.calls("spd-say")),
                          f"{count} spd-say calls", shell=shell, detail=lambda: rec.calls("spd-say"))

    def test_bridge_with_speech(self):
        rec, shell, page = self.start(0)
        origin = "https://" + self.settings["app_host"]
        self.assertIs(page.load["desktop"], True)
        self.assertIs(page.load["installed"], True)

        # A stop before any probe does nothing; two pings before the answer: one pong.
        pongs = post(page, [{"type": "vorel.tts.stop"}, {"type": "vorel.tts.ping"}, {"type": "vorel.tts.ping"}],
                     until_pong=True, ms=800)
        self.assertEqual(pongs, [origin])
        self.assertEqual(rec.calls("which"), [["spd-say"]])
        self.assertEqual(rec.calls("spd-say"), [])
        # Probed once per document: a later ping is answered without a lookup.
        self.assertEqual(post(page, [{"type": "vorel.tts.ping"}], until_pong=True), [origin])
        self.assertEqual(rec.calls("which"), [["spd-say"]])

        # Each speak: a lookup, the cancel, then the speaking arguments.
        cases = [
            ({"text": "  hello world \n", "lang": "en-US", "rate": 1.5}, ["-r", "50", "-l", "en", "--", "hello world"]),
            ({"text": "no lang"}, ["-r", "0", "-l", "fa", "--", "no lang"]),
            ({"text": "empty lang", "lang": "", "rate": 2}, ["-r", "100", "-l", "", "--", "empty lang"]),
            ({"text": "rate zero", "lang": "de_AT", "rate": 0}, ["-r", "0", "-l", "de", "--", "rate zero"]),
            ({"text": "rate minus", "lang": "fa-IR", "rate": -1}, ["-r", "0", "-l", "fa", "--", "rate minus"]),
            ({"text": "rate big", "lang": "fa-IR", "rate": 2.5}, ["-r", "0", "-l", "fa", "--", "rate big"]),
            ({"text": "rate text", "lang": "fa-IR", "rate": "1.5"}, ["-r", "0", "-l", "fa", "--", "rate text"]),
            ({"text": "slow", "lang": None, "rate": 0.5}, ["-r", "-50", "-l", "fa", "--", "slow"]),
            ({"text": "-r 100 dash first", "lang": "en"}, ["-r", "0", "-l", "en", "--", "-r 100 dash first"]),
            ({"text": "x" * 600, "lang": "en"}, ["-r", "0", "-l", "en", "--", "x" * 400]),
            ({"text": " " * 399 + "yz", "lang": "en"}, ["-r", "0", "-l", "en", "--", "y"]),
        ]
        for message, argv in cases:
            with self.subTest(message=message):
                before = len(rec.calls("spd-say"))
                post(page, [{"type": "vorel.tts.speak", **message}], ms=0)
                calls = self.spoken(rec, before + 2, shell)
                self.assertEqual(calls[before:], [["-C"], argv])
        self.assertEqual(len(rec.calls("which")), 1 + len(cases))

        # Ignored: blank text, text not a string, untyped data; then a marker.
        before = len(rec.calls("spd-say"))
        post(page, [{"type": "vorel.tts.speak", "text": " \t\n "}, {"type": "vorel.tts.speak", "text": 42},
                    {"type": "vorel.tts.speak"}, "vorel.tts.speak", {"type": "vorel.tts.pong"},
                    {"type": "vorel.tts.other", "text": "x"},
                    {"type": "vorel.tts.speak", "text": "marker"}], ms=0)
        calls = self.spoken(rec, before + 2, shell)
        self.assertEqual(calls[before:], [["-C"], ["-r", "0", "-l", "fa", "--", "marker"]])

        # Stop once speech is known to be there: the cancel alone.
        before = len(rec.calls("spd-say"))
        post(page, [{"type": "vorel.tts.stop"}], ms=0)
        self.assertEqual(self.spoken(rec, before + 1, shell)[before:], [["-C"]])

        # An opaque-origin frame is not trusted: no pong, nothing spoken.
        before = len(rec.calls("spd-say"))
        frame_pongs = page.js("""
const f = document.createElement("iframe");
f.sandbox = "allow-scripts";
f.srcdoc = '<script>parent.postMessage({type:"vorel.tts.ping"},"*");' +
  'parent.postMessage({type:"vorel.tts.speak",text:"from null"},"*");<' + '/script>';
const before = window.__seen.length;
document.body.appendChild(f);
const t0 = Date.now();
while (Date.now() - t0 < 20000 && !window.__seen.slice(before).some((m) => m.origin === "null")) {
  await new Promise((r) => setTimeout(r, 50));
}
await new Promise((r) => setTimeout(r, 500));
f.remove();
return window.__seen.slice(before).map((m) => [m.origin, m.data && m.data.type]);
""")
        self.assertIn(["null", "vorel.tts.ping"], frame_pongs)
        self.assertNotIn("vorel.tts.pong", [t for _, t in frame_pongs])
        post(page, [{"type": "vorel.tts.speak", "text": "after null"}], ms=0)
        self.assertEqual(self.spoken(rec, before + 2, shell)[before:],
                         [["-C"], ["-r", "0", "-l", "fa", "--", "after null"]])

        # A frame of the platform's domain gets its pong in its own window.
        second = self.settings["second_host"]
        since = self.report_count()
        page.js(f"""
const f = document.createElement("iframe");
f.src = {json.dumps(driver_url(self, "fr1", host=second, path="/pages/windows_frame.html"))};
document.body.appendChild(f);
""")
        frame = wait_until(lambda: next((r["body"] for r in self.standin.reports(since)
                                         if isinstance(r.get("body"), dict)
                                         and r["body"].get("page") == "windows-frame"), None),
                           "the frame's pong", shell=shell)
        self.assertEqual(frame["origin"], origin)
        self.assertIs(frame["fromParent"], True)

        # A "vorel-game" window may not call the speech commands: no pong.
        since = self.report_count()
        self.assertEqual(page.call("vorel_open_window", {"url": driver_url(self, "spgame")}),
                         {"ok": True, "value": None})
        game = self.wait_page(chan="spgame", since=since, shell=shell)
        which_before = len(rec.calls("which"))
        self.assertEqual(game.js("""
const before = window.__seen.length;
window.postMessage({type: "vorel.tts.ping"}, "*");
window.postMessage({type: "vorel.tts.speak", text: "game"}, "*");
let refusal = "";
try { await window.__VOREL__.core.invoke("tts_available", {}); } catch (e) { refusal = e; }
await new Promise((r) => setTimeout(r, 500));
return [refusal, window.__seen.slice(before).filter((m) => m.data.type === "vorel.tts.pong").length];
"""), ["Command tts_available not allowed by ACL", 0])
        self.assertEqual(len(rec.calls("which")), which_before)

        # A new document probes afresh; a speak before any ping starts the
        # probe itself, and a speak that comes while it waits is dropped.
        since = self.report_count()
        page.js(f"location.href = {json.dumps(driver_url(self, 'sp2'))};")
        fresh = self.wait_page(chan="sp2", since=since, shell=shell)
        before = len(rec.calls("spd-say"))
        post(fresh, [{"type": "vorel.tts.speak", "text": "first", "lang": "en"},
                     {"type": "vorel.tts.speak", "text": "dropped", "lang": "en"}], ms=0)
        self.spoken(rec, before + 2, shell)
        post(fresh, [{"type": "vorel.tts.speak", "text": "marker 2", "lang": "en"}], ms=0)
        calls = self.spoken(rec, before + 4, shell)
        self.assertEqual(calls[before:], [["-C"], ["-r", "0", "-l", "en", "--", "first"],
                                          ["-C"], ["-r", "0", "-l", "en", "--", "marker 2"]])

        # The commands themselves, for what the bridge cannot send.
        self.assertEqual(fresh.call("tts_speak", {"text": "\U0001F600" * 401, "lang": "en"}),
                         {"ok": True, "value": None})
        self.assertEqual(self.spoken(rec, before + 6, shell)[before + 5], ["-r", "0", "-l", "en", "--",
                                                                          "\U0001F600" * 400])
        bad = fresh.call("tts_speak", {"text": "x", "rate": "1.5"})
        self.assertFalse(bad["ok"])
        self.assertTrue(bad["error"].startswith("invalid args `rate` for command `tts_speak`"), bad)
        self.assertEqual(fresh.call("tts_speak", {"text": "\u00a0\u2003\n"}), {"ok": True, "value": None})
        self.assertEqual(fresh.call("tts_stop"), {"ok": True, "value": None})
        self.assertEqual(self.spoken(rec, before + 7, shell)[before + 6:], [["-C"]])

    def test_bridge_without_speech(self):
        rec, shell, page = self.start(1)
        self.assertEqual(post(page, [{"type": "vorel.tts.ping"}, {"type": "vorel.tts.speak", "text": "x"}]), [])
        # The probe's answer has come once this later call is answered.
        self.assertEqual(page.call("tts_available"), {"ok": True, "value": False})
        self.assertEqual(post(page, [{"type": "vorel.tts.ping"}, {"type": "vorel.tts.speak", "text": "y"}],
                              ms=800), [])
        self.assertEqual(page.call("tts_speak", {"text": "z"}), {"ok": False, "error": "no tts backend",
                                                                 "type": "string"})
        self.assertEqual(page.call("tts_speak", {"text": "   "}), {"ok": False, "error": "no tts backend",
                                                                   "type": "string"})
        self.assertEqual(page.call("tts_stop"), {"ok": True, "value": None})
        self.assertEqual(rec.calls("spd-say"), [])
        # tts_available looked once; each speak and stop looked again.
        self.assertEqual(rec.calls("which"), [["spd-say"]] * 4)


if __name__ == "__main__":
    harness.main()
