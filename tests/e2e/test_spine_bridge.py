#!/usr/bin/env python3
"""The command bridge as a page in the window "main" sees it: the own-page
answers, the bridge's refusal texts, argument errors, bytes payloads,
malformed messages, events from the native side and the order in which a
task and a later sync call settle."""

import time
import urllib.parse

import harness

EN = {"LANG": "en_US.UTF-8", "VOREL_SHARED_SIGNIN": "0"}


class Bridge(harness.ShellTest):
    def probe_url(self, scene: str, **query) -> str:
        q = urllib.parse.urlencode({"s": scene, **query})
        return f"https://{self.settings['app_host']}/pages/spine_probe.html?{q}"

    def probe(self, scene: str, env=None, **query) -> tuple[harness.Shell, dict]:
        shell = self.start_shell([self.probe_url(scene, **query)], env=env or EN)
        body = self.wait_report("spine_probe", shell)["body"]
        self.assertNotIn("failed", body)
        return shell, body

    def test_answers_of_the_bridge_to_the_own_page(self):
        shell, body = self.probe("bridge")
        r = body["results"]
        ok_null = {"ok": True, "value": None}
        self.assertEqual(r["ready"], ok_null)
        self.assertEqual(r["gateOpen"], ok_null)
        self.assertEqual(r["gateShow"], ok_null)
        # The real title of the window, not the page's.
        self.assertEqual(r["title"], {"ok": True, "value": self.settings["panel_name_en"]})

        def rejected(text):
            return {"ok": False, "error": text, "type": "string"}

        cases = {
            "close": rejected("Command plugin:window|close not allowed by ACL"),
            "setSize": rejected("Command plugin:window|set_size not allowed by ACL"),
            "dorvDevtools": rejected("Command dorv_devtools not found"),
            "dorvPrivate": rejected("Command dorv_private_window not found"),
            "dorvOptions": rejected("Command dorv_set_options not found"),
            "unlisted": rejected("Command vorel_no_such_command not allowed by ACL"),
            "caseDiffers": rejected("Command Vorel_app_ready not allowed by ACL"),
            "trailingBlank": rejected("Command vorel_app_ready  not allowed by ACL"),
            "missingKey": rejected("invalid args `text` for command `tts_speak`: "
                                   "command tts_speak missing required key text"),
            "nullText": rejected("invalid args `text` for command `tts_speak`: "
                                 "invalid type: null, expected a string"),
            "numberUrl": rejected("invalid args `url` for command `vorel_open_window`: "
                                  "invalid type: integer `5`, expected a string"),
            "negativeTotal": rejected("invalid args `total` for command `vorel_update_begin`: "
                                      "invalid value: integer `-1`, expected u64"),
            "ctlExtraKeys": rejected("vorel_window_ctl: unknown op"),
            "bytesSpeak": rejected("invalid args `text` for command `tts_speak`: command tts_speak "
                                   "expected a value for key text but the IPC call used a bytes payload"),
            "bytesOpen": rejected("invalid args `url` for command `vorel_open_window`: command vorel_open_window "
                                  "expected a value for key url but the IPC call used a bytes payload"),
        }
        for name, want in cases.items():
            with self.subTest(call=name):
                self.assertEqual(r[name], want)
        # Its wording is the reader's own; that it is an argument error is ours.
        self.assertFalse(r["fractionTotal"]["ok"])
        self.assertTrue(r["fractionTotal"]["error"].startswith(
            "invalid args `total` for command `vorel_update_begin`: invalid "), r["fractionTotal"])
        # A command that takes no keys does not look at a bytes payload.
        self.assertEqual(r["bytesReady"], ok_null)
        self.assertTrue(shell.alive())

    def test_malformed_messages_are_dropped_with_one_line_each(self):
        shell, body = self.probe("malformed")
        # The page cannot post to the native handler at all.
        self.assertEqual(body["raw"]["handler"], {"error": "no handler"})
        # A post without the key is answered as a page, never as a call.
        for name in ("noKey", "wrongKey"):
            with self.subTest(post=name):
                self.assertIn(body["raw"][name], ("answered opaque", "failed"))
        self.assertEqual(body["results"]["ready"], {"ok": True, "value": None})
        self.assertEqual(body["results"]["title"]["ok"], True)
        shell.wait_stderr("without the invoke key")
        lines = [l for l in shell.stderr().splitlines() if l.startswith("bridge: ")]
        # Two forged texts reach the native side (the others do not pass the
        # framework's script), and the two posts.
        self.assertEqual(len(lines), 4, "\n".join(lines))
        self.assertEqual(sum("malformed bridge message" in l for l in lines), 2, lines)
        self.assertEqual(sum("call path without the invoke key" in l for l in lines), 2, lines)
        self.assertTrue(shell.alive())

    def test_events_from_the_native_side_reach_listeners(self):
        shell, body = self.probe("events")
        self.assertEqual(body["opened"], {"ok": True, "value": None})
        self.assertTrue(body["otherReady"], "the other window's emit did not reach main")
        self.assertEqual(body["emitted"], {"ok": True, "value": None})
        self.assertTrue(body["begun"]["ok"], body["begun"])
        self.assertEqual(body["chunk"], {"ok": True, "value": 5})
        mine = [g for g in body["got"] if g["event"] == "spine-ping" and g["payload"].get("from") == "main"]
        self.assertEqual(mine, [{"event": "spine-ping", "payload": {"from": "main", "n": 7, "text": "سلام \"q\""}}])
        progress = [g["payload"] for g in body["got"] if g["event"] == "vorel://update-progress"]
        self.assertEqual(len(progress), 1, body["got"])
        self.assertEqual(list(progress[0]), ["received", "total", "percent"])
        self.assertEqual((progress[0]["received"], progress[0]["total"]), (5, 10))
        self.assertEqual(progress[0]["percent"], 50)

        # The page in the other window got main's event too.
        other = self.wait_tagged("private-ears", shell)
        self.assertIn({"from": "main", "n": 7, "text": "سلام \"q\""}, other["got"])

    def wait_tagged(self, tag: str, shell: harness.Shell) -> dict:
        deadline = time.monotonic() + harness.REPORT_BOUND
        while time.monotonic() < deadline:
            for r in self.standin.reports():
                b = r.get("body")
                if isinstance(b, dict) and b.get("page") == "spine_probe" and b.get("tag") == tag:
                    return b
            shell.check_alive()
            time.sleep(0.2)
        raise AssertionError(f"no report from the page tagged {tag!r}")

    def test_a_task_settles_after_a_later_sync_call(self):
        # Sharing on, so the mint task goes out to the ticket call, which the
        # stand-in holds up; the sync calls made meanwhile answer first.
        self.standin.script({"/api/sso/ticket": {"delay": 4, "status": 401, "body": {"error": "no"}}})
        env = {**EN, "VOREL_SHARED_SIGNIN": "1"}
        shell, body = self.probe("order", env=env)
        self.assertEqual(body["settled"], ["ready", "state", "mint"])
        self.assertEqual(body["results"]["ready"], {"ok": True, "value": None})
        self.assertEqual(body["results"]["state"], {"ok": True, "value": {"signed_in": False}})
        self.assertEqual(body["results"]["mint"]["ok"], False)
        self.assertEqual(body["results"]["mint"]["error"], "refused")
        self.assertEqual(len(self.standin.requests_to("/api/sso/ticket")), 1)


if __name__ == "__main__":
    harness.main()
