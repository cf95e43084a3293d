#!/usr/bin/env python3
"""The access tables as pages see them: window labels given through
`vorel_open_window`, pages on hostile local addresses (data:, blob:), and the
embedded page that a start address without a lower-case "http" opens."""

import json
import time
import urllib.parse

import harness

EN = {"LANG": "en_US.UTF-8", "VOREL_SHARED_SIGNIN": "0"}


class Access(harness.ShellTest):
    def probe_url(self, scene: str, **query) -> str:
        q = urllib.parse.urlencode({"s": scene, **query})
        return f"https://{self.settings['app_host']}/pages/spine_probe.html?{q}"

    def wait_bodies(self, shell: harness.Shell, want: set, key) -> dict:
        """Reports keyed by key(body), until every key of want has come."""
        deadline = time.monotonic() + harness.REPORT_BOUND
        found: dict = {}
        while True:
            for r in self.standin.reports():
                b = r.get("body")
                if isinstance(b, dict) and key(b) in want:
                    found.setdefault(key(b), b)
            if want <= found.keys():
                return found
            shell.check_alive()
            if time.monotonic() > deadline:
                everything = [r.get("body") for r in self.standin.reports()]
                raise AssertionError(f"no report from {sorted(want - found.keys())}; all reports: {everything}")
            time.sleep(0.2)

    def test_window_labels_decide_what_a_page_may_call(self):
        labels = [None, "vorel-battle-1", "vorel-battle-", "private-x", "Main", "MAIN", "Game 1!"]
        shell = self.start_shell([self.probe_url("labels", labels=json.dumps(labels))], env=EN)
        opener = self.wait_bodies(shell, {"labels"}, lambda b: b.get("scene"))["labels"]
        for name, answer in opener["opened"].items():
            with self.subTest(opened=name):
                self.assertEqual(answer, {"ok": True, "value": None})
        tags = {"(none)" if l is None else l for l in labels}
        seen = self.wait_bodies(shell, tags, lambda b: b.get("tag") if b.get("scene") == "child" else None)

        def refused(cmd):
            return {"ok": False, "error": f"Command {cmd} not allowed by ACL", "type": "string"}

        def failed(text):
            return {"ok": False, "error": text, "type": "string"}

        brand = self.settings["brand_fa"]
        # Granted labels reach the commands, whose own-page test then says no.
        for tag in ("vorel-battle-1", "vorel-battle-", "private-x"):
            with self.subTest(label=tag):
                r = seen[tag]["results"]
                self.assertEqual(r["ready"], failed("ready: not the application's own page"))
                self.assertEqual(r["gate"], failed("gate: not the application's own page"))
                self.assertEqual(r["signin"], failed("no"))
                self.assertEqual(r["ctlBad"], failed("vorel_window_ctl: unknown op"))
                self.assertEqual(r["title"], {"ok": True, "value": brand})
        # The default label and other spellings of "main" get nothing at all;
        # "Game 1!" is cleaned to "Game1", which no pattern names either.
        for tag in ("(none)", "Main", "MAIN", "Game 1!"):
            with self.subTest(label=tag):
                r = seen[tag]["results"]
                self.assertEqual(r["ready"], refused("vorel_app_ready"))
                self.assertEqual(r["gate"], refused("vorel_gate_open"))
                self.assertEqual(r["signin"], refused("vorel_signin_state"))
                self.assertEqual(r["ctlBad"], refused("vorel_window_ctl"))
                self.assertEqual(r["title"], refused("plugin:window|title"))
        # Extra windows name the panel address and carry no boot language.
        for tag, body in seen.items():
            with self.subTest(globals_of=tag):
                self.assertEqual(body["panelUrl"], self.panel_url())
                self.assertFalse(body["hasBootLang"])
        # Each label is a window of its own, with the brand word as title.
        deadline = time.monotonic() + harness.START_BOUND
        while len(shell.windows()) < 1 + len(tags) and time.monotonic() < deadline:
            time.sleep(0.2)
        titles = [t for _, t in shell.windows()]
        self.assertEqual(titles.count(brand), len(tags), titles)

    def test_data_and_blob_pages_are_refused(self):
        shell = self.start_shell([self.probe_url("hostile")], env=EN)
        opener = self.wait_bodies(shell, {"hostile"}, lambda b: b.get("scene"))["hostile"]
        self.assertEqual(opener["opened"], {"data": {"ok": True, "value": None}, "blob": {"ok": True, "value": None}})
        def outcome(b):
            if b.get("page") == "spine_hostile":
                return b.get("kind")
            if b.get("scene") == "go" and b.get("stayed"):
                return b.get("tag") + " stayed"
            return None

        # WebKit may refuse a page's move to a data: address at top level;
        # a data: page that does load must be refused by the access test.
        deadline = time.monotonic() + harness.REPORT_BOUND
        while True:
            got = {outcome(r["body"]) for r in self.standin.reports() if isinstance(r.get("body"), dict)}
            if "blob" in got and got & {"data", "data stayed"}:
                break
            shell.check_alive()
            self.assertLess(time.monotonic(), deadline, got)
            time.sleep(0.2)
        seen = {outcome(r["body"]): r["body"] for r in self.standin.reports()
                if isinstance(r.get("body"), dict) and outcome(r["body"]) in ("data", "blob")}
        for kind, body in seen.items():
            with self.subTest(page=kind):
                self.assertTrue(body["href"].startswith(kind + ":"), body["href"])
                self.assertEqual(body["vorel"], "object")
                # The label is granted; the address is what refuses.
                for name, cmd in (("ready", "vorel_app_ready"), ("title", "plugin:window|title"),
                                  ("listen", "plugin:event|listen"), ("ctl", "vorel_window_ctl")):
                    self.assertEqual(body["results"][name],
                                     {"ok": False, "error": f"Command {cmd} not allowed by ACL"}, name)

    def test_a_start_address_in_capitals_opens_the_embedded_page(self):
        page = "/pages/spine_probe.html"
        start = f"HTTPS://{self.settings['app_host']}{page}?s=globals&tag=emb"
        shell = self.start_shell([start], env=EN)
        shell.wait_window()
        deadline = time.monotonic() + harness.START_BOUND
        while self.settings["panel_name_en"] not in [t for _, t in shell.windows()]:
            self.assertLess(time.monotonic(), deadline, shell.windows())
            time.sleep(0.2)
        # The embedded page runs no page code of ours, so what shows that the
        # window went there is what it did not load: neither the address nor
        # the panel. Give a load that would have been made time to show up.
        time.sleep(3)
        shell.check_alive()
        paths = [r["path"] for r in self.standin.requests()]
        self.assertNotIn(page, paths)
        self.assertNotIn("/app/" + self.settings["panel_id"], paths)
        self.assertEqual(self.standin.reports(), [])


if __name__ == "__main__":
    harness.main()
