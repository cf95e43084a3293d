#!/usr/bin/env python3
"""Start-up as the user sees it: which first argument becomes the start
address (the page the window loads and `window.__VL_PANEL_URL`), the window
title by locale and `window.__VL_BOOT_LANG`."""

import time

import harness

OFF = {"VOREL_SHARED_SIGNIN": "0"}


class Startup(harness.ShellTest):
    def one_start(self, args, env) -> tuple[harness.Shell, dict]:
        """Starts a shell, waits for its page's report, ends it again."""
        self.standin.reset()
        shell = self.start_shell(args, env={**OFF, **env})
        body = self.wait_report_any(shell)
        return shell, body

    def wait_report_any(self, shell: harness.Shell) -> dict:
        deadline = time.monotonic() + harness.REPORT_BOUND
        while True:
            for r in self.standin.reports():
                b = r.get("body")
                if isinstance(b, dict) and b.get("page") in ("panel", "spine_probe"):
                    return b
            shell.check_alive()
            self.assertLess(time.monotonic(), deadline, "no report from the window's page")
            time.sleep(0.2)

    def test_first_argument_chooses_the_start_address(self):
        host = self.settings["app_host"]
        probe = "/pages/spine_probe.html?s=globals&tag="
        panel = self.panel_url()
        cases = [
            # (arguments, address the page reports, window.__VL_PANEL_URL)
            ([], panel, panel),
            ([f"https://{host}{probe}path#frag"], f"https://{host}{probe}path#frag", None),
            ([f"https://{host}:443{probe}port"], f"https://{host}{probe}port", None),
            ([f"https://{host.upper()}{probe}caps"], f"https://{host}{probe}caps", None),
            ([f"https://{host}{probe}tab\tx"], f"https://{host}{probe}tabx", None),
            ([f"http://{host}{probe}plain"], panel, panel),
            ([f"https://sub.{host}{probe}sub"], panel, panel),
            ([f"https://{self.settings['second_host']}{probe}second"], panel, panel),
            ([f"https://{host}.{probe}dot"], panel, panel),
            (["--vorel-signin-state=1"], panel, panel),
            (["--VOREL-SIGNOUT"], panel, panel),
            (["--other", f"https://{host}{probe}second-position"], panel, panel),
        ]
        for args, href, panel_var in cases:
            with self.subTest(args=args):
                shell, body = self.one_start(args, {"LANG": "en_US.UTF-8"})
                self.assertEqual(body["href"], href)
                # An accepted address is handed on exactly as written.
                self.assertEqual(body["panelUrl"], args[0] if panel_var is None else panel_var)
                self.assertEqual(body["bootLang"], "en")
                ready = body["ready"] if body["page"] == "panel" else body["results"]["ready"]
                self.assertEqual(ready, {"ok": True, "value": None})
                shell.cleanup()

    def test_title_and_boot_language_follow_the_locale(self):
        fa, en = self.settings["panel_name_fa"], self.settings["panel_name_en"]
        cases = [
            # (environment, window title, boot language)
            ({"LANG": "fa_IR.UTF-8"}, fa, "fa"),
            ({"LANG": "en_US.UTF-8"}, en, "en"),
            ({"LC_ALL": "C.UTF-8", "LANG": "fa_IR.UTF-8"}, en, "fa"),
            ({"LANG": "en_US.UTF-8", "LANGUAGE": "fa:en"}, fa, "en"),
            ({"LANG": "en_US.UTF-8", "LANGUAGE": "en:fa"}, en, "en"),
            ({"LANG": "C.UTF-8", "LANGUAGE": "fa"}, en, ""),
            ({"LANG": "posix", "LANGUAGE": "fa"}, fa, ""),
            ({"LANG": None, "LC_MESSAGES": "pt-BR", "LANGUAGE": "fa"}, fa, "pt"),
        ]
        for env, title, lang in cases:
            with self.subTest(env=env):
                shell, body = self.one_start([], env)
                self.assertEqual(body["bootLang"], lang)
                deadline = time.monotonic() + harness.START_BOUND
                while True:
                    titles = [t for _, t in shell.windows()]
                    if titles or time.monotonic() > deadline:
                        break
                    time.sleep(0.2)
                self.assertEqual(titles, [title])
                shell.cleanup()


if __name__ == "__main__":
    harness.main()
