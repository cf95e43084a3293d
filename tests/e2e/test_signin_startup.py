#!/usr/bin/env python3
"""The start-up hand-off of the real shell: a record that another program
stored makes the main window open signed in through the session hand-off
address; the other outcomes keep the start address and say why, once."""

from __future__ import annotations

import time
from urllib.parse import quote

import harness
from test_signin import PREFIX, SigninTest, now_ms, token

HANDOFF = "start: shared session \u2192 ticket hand-off"


def enc(text: str) -> str:
    return quote(text, safe="-._~")


class Handoff(SigninTest):
    def start_line(self, shell: harness.Shell) -> str:
        shell.wait_stderr(PREFIX + "start: ")
        return [l for l in self.signin_lines(shell) if l.startswith("start: ")][0]

    def assert_one_start_line(self, shell: harness.Shell, want: str) -> None:
        self.assertEqual([l for l in self.signin_lines(shell) if l.startswith("start:")], [want])

    def gets(self, since: int = 0) -> list[dict]:
        return [r for r in self.standin.requests(since) if r["method"] == "GET"
                and not r["path"].startswith("/signin/step/") and r["path"] != "/__report"]

    def test_record_present_signs_the_page_in(self):
        user, stored_refresh = "u_other-7", token(48, "o")
        access, new_refresh, ticket = token(30, "a"), token(52, "n"), "tk+/=" + token(24, "k")
        self.keyring.store_record(user, stored_refresh)
        stamp = now_ms() - 60_000
        self.write_stamp(stamp)  # a sign-out before this start: no reset
        self.standin.script({
            "/api/auth/refresh": {"body": {"token": access, "refreshToken": new_refresh, "other": 1}},
            "/api/sso/ticket": {"body": {"ticket": ticket}},
        })
        before = now_ms()
        shell, page = self.start_driven(args=[])
        panel = self.panel_url()
        self.assertEqual(page.href, panel)
        self.assertEqual(page.load["panelUrl"], panel, "window.__VL_PANEL_URL is not the start address")
        self.assert_one_start_line(shell, HANDOFF)

        # Refresh with the stored token, then a ticket for the new access token.
        self.assertEqual(self.signin_posts(), ["/api/auth/refresh", "/api/sso/ticket"])
        refresh, mint = self.posts("/api/auth/refresh")[0], self.posts("/api/sso/ticket")[0]
        for r in (refresh, mint):
            self.assert_web_client(r)
        self.assertTrue(refresh["body"] == '{"refreshToken":"' + stored_refresh + '"}',
                        "the refresh body is not the stored refresh token")
        self.assertTrue(mint["headers"].get("Authorization") == "Bearer " + access,
                        "the ticket call does not carry the new access token")

        # The window's first address is the hand-off address; the page lands
        # on the panel with the session cookie.
        gets = self.gets()
        self.assertEqual(gets[0]["path"], "/api/sso/session")
        self.assertEqual(gets[0]["host"], self.settings["app_host"])
        next_path = "/app/" + self.settings["panel_id"] + "?" + self.settings["panel_query"]
        self.assertTrue(gets[0]["query"] == "ticket=" + enc(ticket) + "&next=" + enc(next_path),
                        "the hand-off address is not ticket=<ticket>&next=<start path>, percent-encoded")
        self.assertIn("next=%2Fapp%2F", gets[0]["query"])
        landed = gets[1]
        self.assertEqual((landed["path"], landed["query"]), ("/app/" + self.settings["panel_id"],
                                                             self.settings["panel_query"]))
        self.assertIn("vorel_session=handed-off", landed["headers"].get("Cookie", ""))

        # The renewed record replaced the stored one.
        record = self.assert_record(user, new_refresh)
        self.assertTrue(before - 1000 <= record["updated_at"] <= now_ms() + 1000)
        self.assertEqual(len(self.keyring.items()), 1)
        self.assertFalse((self.signin_dir / "device.lock").exists())

        # The stamp from before the start is counted as seen.
        time.sleep(4)  # well over two periods of the watcher
        self.assertNotIn("signed out elsewhere", shell.stderr())
        self.assertEqual(len(self.loads()), 1)
        self.assert_not_in_output(shell, stored_refresh, access, new_refresh, ticket)

    def test_start_address_with_query_and_fragment(self):
        self.keyring.store_record("u1", token())
        self.standin.script({
            "/api/auth/refresh": {"body": {"token": token(), "refreshToken": token()}},
            "/api/sso/ticket": {"body": {"ticket": token(20, "k")}},
        })
        start = self.driver_url("a=1&b=%2F") + "#frag"
        shell, page = self.start_driven(args=[start])
        self.assertEqual(page.href, start)
        self.assertEqual(page.load["panelUrl"], start)
        self.assert_one_start_line(shell, HANDOFF)
        first = self.gets()[0]
        self.assertEqual(first["path"], "/api/sso/session")
        self.assertTrue(first["query"].endswith("&next=" + enc("/pages/signin_driver.html?a=1&b=%2F#frag")))

    def test_outcomes_that_keep_the_start_address(self):
        user, stored = "u1", token()
        valid = {"token": token(), "refreshToken": token()}
        cases = [
            # name, record?, scripts, line, posts, record afterwards
            ("no record", False, {}, "no-record", [], "absent"),
            ("refresh refused", True, {"/api/auth/refresh": {"status": 401}}, "refused",
             ["/api/auth/refresh"], "absent"),
            ("refresh forbidden", True, {"/api/auth/refresh": {"status": 403}}, "refused",
             ["/api/auth/refresh"], "absent"),
            ("refresh without token", True, {"/api/auth/refresh": {"body": {"refreshToken": token()}}}, "offline",
             ["/api/auth/refresh"], "kept"),
            ("refresh not json", True, {"/api/auth/refresh": {"body": "<html>"}}, "offline",
             ["/api/auth/refresh"], "kept"),
            ("refresh unavailable", True, {}, "offline", ["/api/auth/refresh"], "kept"),
            ("short refresh token", True, {"/api/auth/refresh": {"body": {"token": "x", "refreshToken": "short"}}},
             "no-vault", ["/api/auth/refresh"], "kept"),
            ("ticket forbidden", True, {"/api/auth/refresh": {"body": valid}, "/api/sso/ticket": {"status": 403}},
             "refused", ["/api/auth/refresh", "/api/sso/ticket"], "absent"),
            ("ticket too short", True, {"/api/auth/refresh": {"body": valid},
                                        "/api/sso/ticket": {"body": {"ticket": "abc"}}},
             "offline", ["/api/auth/refresh", "/api/sso/ticket"], "renewed"),
        ]
        for name, with_record, scripts, word, posts, after in cases:
            with self.subTest(case=name):
                self.keyring.clear()
                self.standin.reset()
                if with_record:
                    self.keyring.store_record(user, stored)
                self.standin.script(scripts)
                shell = self.start_user_shell([self.driver_url()])
                self.assertEqual(self.start_line(shell), "start: own sign-in (" + word + ")")
                page = self.wait_page(shell)
                self.assertEqual(page.href, self.driver_url())
                self.assertEqual(self.signin_posts(), posts)
                self.assertNotEqual(self.gets()[0]["path"], "/api/sso/session")
                if after == "absent":
                    self.assertIsNone(self.keyring.read())
                elif after == "kept":
                    self.assert_record(user, stored)
                else:
                    self.assert_record(user, valid["refreshToken"])
                self.assert_one_start_line(shell, "start: own sign-in (" + word + ")")
                self.assert_not_in_output(shell, stored, valid["token"], valid["refreshToken"])
                shell.stop()

    def test_lock_held_elsewhere_and_sharing_off(self):
        self.keyring.store_record("u1", token())
        stored = self.keyring.read()
        lock = self.hold_lock()
        self.write_stamp(12345)
        shell = self.start_user_shell([self.driver_url()])
        self.assertEqual(self.start_line(shell), "start: own sign-in (busy)")
        self.wait_page(shell)
        self.assertEqual(self.signin_posts(), [])
        self.assertTrue(lock.exists())
        self.assertTrue(self.keyring.read() == stored)
        shell.stop()
        lock.unlink()

        self.standin.reset()
        shell = self.start_user_shell([self.driver_url()], env={"VOREL_SHARED_SIGNIN": "0"})
        self.assertEqual(self.start_line(shell), "start: off")
        self.wait_page(shell)
        self.assertEqual(self.signin_posts(), [])
        self.assertTrue(self.keyring.read() == stored)
        self.assert_one_start_line(shell, "start: off")


if __name__ == "__main__":
    harness.main()
