#!/usr/bin/env python3
"""Events reach only the document whose listeners asked for them: a panel
that listens while another window emits without pause goes on to a foreign
page, whose first script replaces the builtins a page API could use; it
catches nothing, round after round."""

import urllib.parse

import harness

EN = {"LANG": "en_US.UTF-8", "VOREL_SHARED_SIGNIN": "0"}
ROUNDS = 10


class Events(harness.ShellTest):
    def test_a_foreign_page_after_a_listening_panel_catches_no_event(self):
        q = urllib.parse.urlencode({"s": "listen", "round": 0, "rounds": ROUNDS, "foreign": self.settings["domain"]})
        shell = self.start_shell([f"https://{self.settings['app_host']}/pages/events.html?{q}"], env=EN)

        def reports():
            return [r["body"] for r in self.standin.reports() if isinstance(r.get("body"), dict)
                    and r["body"].get("page") == "events"]

        def foreign_done():
            got = [b for b in reports() if b.get("scene") == "foreign"]
            return len(got) >= ROUNDS or any("failed" in b for b in reports())

        harness.wait_until(foreign_done, "every foreign round", bound=harness.REPORT_BOUND * 2, shell=shell,
                           detail=reports)
        seen = reports()
        self.assertEqual([b for b in seen if "failed" in b], [])
        listened = [b for b in seen if b["scene"] == "listen"]
        self.assertEqual(len(listened), ROUNDS)
        # The emitter ran: each panel document got events before it left.
        self.assertTrue(all(b["ticks"] >= 5 for b in listened), listened)
        for b in (b for b in seen if b["scene"] == "foreign"):
            with self.subTest(round=b["round"]):
                self.assertEqual(b["caught"], [])
        self.assertTrue(shell.alive())


if __name__ == "__main__":
    harness.main()
