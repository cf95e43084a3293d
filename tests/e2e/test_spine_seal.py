#!/usr/bin/env python3
"""The bridge as hostile pages and frames try it: only the framework's own
script in the top document reaches the native side; no request body ends
the shell; getters on Object.prototype see no key; odd values get one
answer whichever way a call travels; a page that calls while the window
loads another one is answered by its own address's rules."""

import json
import urllib.parse

import harness

EN = {"LANG": "en_US.UTF-8", "VOREL_SHARED_SIGNIN": "0"}


class Seal(harness.ShellTest):
    def url(self, host: str, scene: str, **query) -> str:
        q = urllib.parse.urlencode({"s": scene, **query})
        return f"https://{host}/pages/spine_seal.html?{q}"

    def run_scene(self, host: str, scene: str, **query) -> tuple[harness.Shell, dict]:
        shell = self.start_shell([self.url(host, scene, **query)], env=EN)
        body = self.wait_report("spine_seal", shell)["body"]
        self.assertNotIn("failed", body)
        return shell, body

    def assert_unreached(self, reach: dict) -> None:
        self.assertEqual(reach["handler"], "undefined")
        self.assertEqual(set(reach["globals"]) - {"__VOREL__", "__VOREL_INTERNALS__", "__VOREL_DESKTOP__",
                                                    "__VOREL_DESKTOP_BRIDGE_INSTALLED__"}, set(), reach)

    def test_a_foreign_frame_reaches_nothing_and_no_body_ends_the_shell(self):
        # The bare platform domain matches no grant: a foreign origin here.
        shell, body = self.run_scene(self.settings["app_host"], "top", foreign=self.settings["domain"])
        self.assert_unreached(body["before"])
        self.assertEqual(body["small"], {"ok": True, "value": None})
        self.assertEqual(body["large"]["error"], "Command vorel_no_such_command not allowed by ACL")
        self.assertGreater(body["spied"], 0, "the getters never ran")
        self.assertFalse(body["sawKey"], "a getter saw the invoke key")
        frame = body["frame"]
        self.assertIsNotNone(frame, "no word from the frame")
        self.assert_unreached(frame["reach"])
        self.assertEqual((frame["bridge"], frame["parent"], frame["parentEvent"]), ("undefined", "blocked", "blocked"))
        # Bodies of every kind, from the page and from the frame: served as
        # the page or failed, never a call, and the shell answers afterwards.
        for where, posted in (("page", body["posted"]), ("frame", frame["posted"])):
            for name, outcome in posted.items():
                with self.subTest(where=where, body=name):
                    self.assertIn(outcome, ("failed", "answered opaque"))
        self.assertEqual(body["navigated"], "answered opaque", "a plain request of the call path got no page")
        self.assertEqual(body["after"], {"ok": True, "value": None})
        self.assertTrue(shell.alive())
        refused = [l for l in shell.stderr().splitlines() if l.startswith("bridge: ")]
        self.assertTrue(any("call path without the invoke key" in l for l in refused), refused)
        self.assertTrue(any("malformed bridge message" in l for l in refused), refused)

    def test_a_foreign_top_page_calls_nothing(self):
        shell, body = self.run_scene(self.settings["app_host"], "go", foreign=self.settings["domain"])
        self.assertEqual(body["scene"], "foreign")
        self.assert_unreached(body["reach"])
        self.assertEqual(body["small"]["error"], "Command vorel_app_ready not allowed by ACL")
        self.assertEqual(body["large"]["error"], "Command vorel_mirvok_install not allowed by ACL")
        self.assertFalse(body["sawKey"], "a getter saw the invoke key")
        self.assertGreater(body["spied"], 0)
        for name, outcome in body["posted"].items():
            with self.subTest(body=name):
                self.assertIn(outcome, ("failed", "answered opaque"))
        self.assertTrue(shell.alive())

    def scenes(self, shell: harness.Shell, *names: str) -> dict:
        """The first spine_seal report of each named scene, once all have come."""
        def found():
            got = {}
            for r in self.standin.reports():
                b = r.get("body")
                if isinstance(b, dict) and b.get("page") == "spine_seal":
                    self.assertNotIn("failed", b)
                    got.setdefault(b.get("scene"), b)
            return got if set(names) <= got.keys() else None
        return harness.wait_until(found, f"reports of {names}", shell=shell, detail=self.standin.reports)

    def test_calls_while_another_page_loads_keep_the_old_pages_rules(self):
        app, foreign = self.settings["app_host"], self.settings["domain"]
        answered = {"ok": True, "value": None}
        refused = {"ok": False, "error": "Command vorel_app_ready not allowed by ACL", "type": "string"}
        # The host of the page that calls, the one it loads, the answer each
        # address gets, and whether the load goes through a redirect (the
        # view's address moves to the redirect's target before the load
        # commits; a page's own navigation alone does not move it).
        cases = [(f"{name}{'-redirected' if redirect else ''}", caller, to, before, after, redirect)
                 for name, caller, to, before, after in (("leave", app, foreign, answered, refused),
                                                          ("arrive", foreign, app, refused, answered))
                 for redirect in (False, True)]
        for name, caller, to, before, after, redirect in cases:
            with self.subTest(case=name):
                self.standin.reset()
                route = f"/pending/{name}"
                query = {"to": to, "route": route}
                # The new page's reply waits until the old page has reported.
                script = {route: {"page": "spine_seal.html", "hold": name}}
                if redirect:
                    query["via"] = f"{route}-via"
                    script[query["via"]] = {"status": 302, "headers": {"Location": f"{route}?s=arrived"}}
                start = self.url(app, "pending", **query) if caller == app else \
                    self.url(app, "hop", at=caller, **query)
                self.standin.script(script)
                shell = self.start_shell([start], env=EN)
                try:
                    pending = self.scenes(shell, "pending")["pending"]
                    self.assertEqual(pending["origin"], f"https://{caller}")
                    for path in ("small", "large"):  # by the message handler and by the call POST
                        self.assertEqual(pending[path], before, path)
                    self.standin.release(name)
                    self.assertEqual(self.scenes(shell, "arrived")["arrived"]["small"], after)
                finally:
                    shell.stop()  # before the next case's reset lets its held load go on

    def test_odd_values_are_answered_alike_on_every_path(self):
        shell, body = self.run_scene(self.settings["app_host"], "odd")
        reason = "invalid args `total` for command `vorel_update_begin`: "
        self.assertEqual(body["small"], body["large"])
        r = body["small"]
        self.assertTrue(r["big2_60"]["ok"], r["big2_60"])
        for name in ("big1e20", "big2_64"):
            with self.subTest(value=name):
                self.assertFalse(r[name]["ok"])
                self.assertTrue(r[name]["error"].startswith(reason + "invalid type: floating point "), r[name])
                self.assertTrue(r[name]["error"].endswith(", expected u64"), r[name])
        self.assertEqual(r["negative"]["error"], reason + "invalid value: integer `-1`, expected u64")
        self.assertEqual(r["ignoredBig"], {"ok": True, "value": None})
        self.assertEqual(r["ignoredSurrogate"], {"ok": True, "value": None})
        self.assertEqual(r["deep"]["error"],
                         "invalid args `ignored` for command `vorel_app_ready`: nested more than 256 levels deep")
        for name in ("nulAfter", "nulInside"):
            with self.subTest(value=name):
                self.assertEqual(r[name], {"ok": False, "error": "invalid args for command `vorel_app_ready`: not JSON"})
        self.assertTrue(shell.alive())

    def test_large_refused_calls_of_a_foreign_top_page_leave_the_other_window_answered(self):
        shell = self.start_shell([self.url(self.settings["app_host"], "flood", foreign=self.settings["domain"])],
                                 env=EN)

        def both():
            seen = {r["body"].get("scene"): r["body"] for r in self.standin.reports()
                    if isinstance(r.get("body"), dict) and r["body"].get("page") == "spine_seal"}
            return seen if {"watch", "flooding"} <= seen.keys() else None

        reports = harness.wait_until(both, "reports of both windows", 90, shell)
        for body in reports.values():
            self.assertNotIn("failed", body)
        flood = reports["flooding"]["flood"]
        # Dropped: no answer, and not sent again; refused: the tables' text.
        self.assertEqual(flood["dropped"], ["pending"] * 3)
        self.assertEqual(flood["refused"], [{"ok": False, "error": "Command vorel_mirvok_install not allowed by ACL",
                                             "type": "string"}] * 3)
        self.assertEqual(flood["after"]["error"], "Command vorel_app_ready not allowed by ACL")
        # Every round trip of the other window was answered, as ever.
        want = json.dumps({"ok": False, "error": "ready: not the application's own page", "type": "string"},
                          separators=(",", ":"))
        self.assertEqual(reports["watch"]["answers"], {want: 150})
        self.assertTrue(shell.alive())
        refused = [l for l in shell.stderr().splitlines() if l.startswith("bridge: ")]
        self.assertEqual(sum("malformed bridge message" in l for l in refused), 3, refused)


if __name__ == "__main__":
    harness.main()
