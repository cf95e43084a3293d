#!/usr/bin/env python3
"""The launcher scope guard in real WebKit: launcher entry pages of the
panel's host send the window back to its start address, other pages stay;
the bounce record in session storage, its limit, and the query fallback."""

from __future__ import annotations

import json

import harness
from test_windows import Page, WindowsTest, driver_url

SERVED = ("/", "/index.htm", "/home", "/Home", "/index.php", "/app/other-panel", "/app/orchid-desk-linex",
          "/app/orchid-desk-line/settings")


class ScopeGuard(WindowsTest):
    def setUp(self) -> None:
        super().setUp()
        self.panel_path = "/app/" + self.settings["panel_id"]
        self.standin.script({p: {"page": "windows_driver.html"} for p in (*SERVED, self.panel_path)})
        self.shell = self.start_shell(env={"VOREL_SHARED_SIGNIN": "0", "LANG": "en_US.UTF-8"})
        self.panel_url = self.settings["panel_url"]
        self.page = self.wait_page(href=self.panel_url, shell=self.shell)

    def url(self, path: str, chan: str, query: str = "") -> str:
        return driver_url(self, chan, path=path, query=query)

    def go(self, url: str) -> int:
        since = self.report_count()
        self.page.js(f"location.href = {json.dumps(url)};")
        return since

    def stays(self, path: str, chan: str, query: str = "") -> Page:
        url = self.url(path, chan, query)
        since = self.go(url)
        self.page = self.wait_page(chan=chan, since=since, shell=self.shell)
        # The guard decides at the start of the document: by the time a step
        # has gone round, a bounce would have taken the page away.
        self.assertEqual(self.page.js("return location.href;"), url)
        return self.page

    def bounces(self, path: str, chan: str, query: str = "", back_to: str | None = None) -> dict:
        """Goes to the page and waits for the window to come back; gives the
        bounce record that the start page found."""
        since = self.go(self.url(path, chan, query))
        self.page = self.wait_page(href=back_to or self.panel_url, since=since, shell=self.shell)
        return self.record()

    def record(self):
        raw = self.page.load["bounce"]
        return json.loads(raw) if isinstance(raw, str) and raw.startswith("{") else raw

    def set_record(self, text: str) -> None:
        self.page.js(f"sessionStorage.setItem('vorel.scope.bounce', {text});")

    def test_launcher_pages_bounce_within_the_limit(self):
        self.assertIs(self.page.load["guard"], True)
        self.assertEqual(self.page.load["scopeTarget"], "function")
        self.assertIsNone(self.page.load["bounce"])

        # Left alone: pages of the own panel, other panels reached from it,
        # paths that only look like launcher pages, and KEEP_PARAMS.
        self.stays(self.panel_path + "/settings", "s1")
        self.stays("/app/other-panel", "s2")
        self.stays("/app/orchid-desk-linex", "s3")
        self.stays("/Home", "s4")
        self.stays("/index.php", "s5")
        for key in ("next", "auth", "ticket", "vorel_sso"):
            self.stays("/", "k-" + key, query=key + "=x")
        self.assertIsNone(self.page.js("return sessionStorage.getItem('vorel.scope.bounce');"))

        # Another panel reached straight from a launcher page goes back (1);
        # "/index.htm" (2) and "/home" (3) are launcher pages themselves.
        first = self.bounces("/app/other-panel", "b1")
        self.assertEqual(first["n"], 1)
        self.assertEqual(self.bounces("/index.htm", "b2")["n"], 2)
        third = self.bounces("/home", "b3")
        self.assertEqual(third["n"], 3)
        self.assertGreaterEqual(third["t"], first["t"])
        # The fourth within 15 s stays, and the record is not touched.
        self.stays("/", "b4")
        self.assertEqual(self.record(), third)

        # A record older than 15 s counts from 0 again; fractions are cut;
        # a count written as text counts as 0.
        for stored, want in (("{n: 3, t: Date.now() - 16000}", 1), ("{n: 2.7, t: Date.now()}", 3),
                             ("{n: '3', t: Date.now()}", 1), ("{n: 1, t: 'now'}", 1)):
            with self.subTest(stored=stored):
                self.set_record(f"JSON.stringify({stored})")
                got = self.bounces("/", "r")
                self.assertEqual(got["n"], want)
                self.assertEqual(list(got), ["n", "t"])
        self.set_record("JSON.stringify({n: 2.7, t: Date.now()})")
        self.assertEqual(self.bounces("/", "r2")["n"], 3)
        self.stays("/", "r3")

    def test_query_fallback_and_extra_windows(self):
        # A stored text that is not JSON: the count goes into the address.
        self.set_record("'not json'")
        self.bounces("/", "v1", back_to=self.panel_url + "&vlb=1")
        self.bounces("/", "v2", query="vlb=1", back_to=self.panel_url + "&vlb=2")
        self.stays("/", "v3", query="vlb=2")
        self.assertEqual(self.page.js("return sessionStorage.getItem('vorel.scope.bounce');"), "not json")

        # An extra window's start address is the panel address, whatever it
        # opened, with session storage of its own.
        since = self.report_count()
        self.assertEqual(self.page.call("vorel_open_window", {"url": self.url("/", "e1"),
                                                              "label": "vorel-battle-scope"}),
                         {"ok": True, "value": None})
        extra = self.wait_page(href=self.panel_url, since=since, shell=self.shell)
        self.assertEqual(json.loads(extra.load["bounce"])["n"], 1)
        self.assertEqual(extra.load["panelUrl"], self.panel_url)
        paths = [r["path"] for r in self.standin.requests(0) if r["method"] == "GET"
                 and not r["path"].startswith("/windows/") and r["path"] != "/pages/report.js"]
        self.assertEqual(paths[-2:], ["/", self.panel_path])


if __name__ == "__main__":
    harness.main()
