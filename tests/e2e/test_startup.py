#!/usr/bin/env python3
"""The shell starts, its window "main" loads the panel page from the stand-in,
and the page sees the shell's globals and bridge."""

import time

import harness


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


if __name__ == "__main__":
    harness.main()
