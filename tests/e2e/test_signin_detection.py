#!/usr/bin/env python3
"""Sign-out detection in the real shell: a sign-out made by another process
(the one-shot mode, or another program renewing the stamp and deleting the
record) clears the main window's browsing data and loads the start address,
never the hand-off address; not with sharing off, not for an old stamp."""

from __future__ import annotations

import subprocess
import time

import harness
from test_signin import SigninTest, now_ms, ok, token, wait_until

RESET = "signed out elsewhere: clearing this app's cookies and showing the sign-in wall"
# A reset is due within one period of the watcher (1.5 s); this bound only
# keeps a slow machine from failing.
RESET_BOUND = 20.0


def x(*argv: str) -> str:
    return subprocess.run(argv, capture_output=True, text=True, timeout=20).stdout


class Detection(SigninTest):
    def mark(self, page) -> None:
        """Leaves browsing data that a reset must clear."""
        page.js('localStorage.setItem("signin.mark", "kept"); document.cookie = "page_mark=1; path=/; Secure";'
                ' return true;')

    def resets(self, shell: harness.Shell) -> int:
        return self.signin_lines(shell).count(RESET)

    def last_cookie(self) -> str:
        loads = [r for r in self.standin.requests(self.req_since) if r["method"] == "GET"
                 and r["path"] == "/pages/signin_driver.html"]
        self.assertTrue(loads)
        return loads[-1]["headers"].get("Cookie", "")

    def cleared(self, shell: harness.Shell, page):
        """The page once the reset's clearing has landed: the shell asks for
        it and loads the start address at once, without waiting for it, so
        the first load may still see the old data. Reloads until it does not
        (a clearing that never comes fails at the bound)."""
        deadline = time.monotonic() + RESET_BOUND

        def stale() -> bool:
            cookie = self.last_cookie()
            return page.load["mark"] is not None or "vorel_session" in cookie or "page_mark" in cookie

        while stale() and time.monotonic() < deadline:
            since = len(self.standin.reports())
            page.post({"js": "location.reload(); return true;"})
            page = self.wait_page(shell, since, href=page.href)
        return page

    def assert_reset(self, shell: harness.Shell, page, reports: int, start: str):
        """Checks the reset and gives the page as it stands after it."""
        self.assertEqual(page.href, start, "the reset loaded another address than the start address")
        page = self.cleared(shell, page)
        self.assertIsNone(page.load["mark"], "local storage survived the reset")
        cookie = self.last_cookie()
        self.assertNotIn("vorel_session", cookie)
        self.assertNotIn("page_mark", cookie)
        self.assertEqual([r for r in self.standin.requests(self.req_since) if r["path"] == "/api/sso/session"], [])
        return page

    def test_sign_out_by_other_processes_resets_the_window(self):
        # Started through the hand-off, so the page holds the session cookie.
        self.keyring.store_record("u1", token())
        self.standin.script({
            "/api/auth/refresh": {"body": {"token": token(), "refreshToken": token()}},
            "/api/sso/ticket": {"body": {"ticket": token(20, "k")}},
        })
        start = self.driver_url("from=start")
        shell, page = self.start_driven(args=[start])
        self.assertEqual(page.href, start)
        landed = [r for r in self.standin.requests() if r["path"] == "/pages/signin_driver.html"][0]
        self.assertIn("vorel_session=handed-off", landed["headers"].get("Cookie", ""))
        self.mark(page)

        # 1. The one-shot sign-out in another process.
        self.standin.script({"/api/auth/logout": {"status": 200, "body": {}}})
        self.req_since, reports = len(self.standin.requests()), len(self.standin.reports())
        done = self.one_shot("--vorel-signout")
        self.assertEqual((done.returncode, done.stdout), (0, "shared sign-in: signed out (record removed)\n"))
        page = self.wait_page(shell, reports, RESET_BOUND)
        page = self.assert_reset(shell, page, reports, start)
        self.assertEqual(self.resets(shell), 1)
        self.assertEqual(page.load["panelUrl"], start)

        # 2. Another program: a newer stamp and the record deleted by hand.
        self.keyring.store_record("u2", token())
        self.mark(page)
        self.req_since, reports = len(self.standin.requests()), len(self.standin.reports())
        self.write_stamp(max(now_ms(), self.stamp() + 1))
        self.keyring.clear()
        page = self.wait_page(shell, reports, RESET_BOUND)
        page = self.assert_reset(shell, page, reports, start)
        self.assertEqual(self.resets(shell), 2)
        self.assertEqual(page.call("vorel_signin_state"), ok({"signed_in": False}))

        # 3. The same stamp again, or an older one, is no new sign-out.
        reports = len(self.standin.reports())
        self.write_stamp(self.stamp() - 5)
        time.sleep(4.5)  # three periods of the watcher
        self.assertEqual(self.resets(shell), 2)
        self.assertEqual(self.loads(reports), [])

    def test_focus_gain_checks_the_stamp(self):
        shell, page = self.start_driven()
        win = wait_until(lambda: next((w for w, _ in shell.windows()), None), "the main window", shell=shell)
        # Away from the window: a second shell process of the same user
        # (sharing off, so it has no detection of its own) takes the focus.
        other_url = self.driver_url("other=1")
        other = self.start_user_shell([other_url], env={"VOREL_SHARED_SIGNIN": "0"})
        other_win = wait_until(lambda: next((w for w, _ in other.windows()), None), "the second window",
                               shell=other)
        # Its window shows before its page has loaded: wait for the page's
        # report, or it may land among the reports of the reset below.
        self.wait_page(other, href=other_url)
        subprocess.run(["wmctrl", "-i", "-a", other_win], timeout=20)
        wait_until(lambda: self.active() == int(other_win, 16), "the focus on the second window")
        self.mark(page)

        self.req_since, reports = len(self.standin.requests()), len(self.standin.reports())
        self.write_stamp(now_ms())
        subprocess.run(["wmctrl", "-i", "-a", win], timeout=20)
        page = self.wait_page(shell, reports, RESET_BOUND)
        page = self.assert_reset(shell, page, reports, self.driver_url())
        self.assertEqual(self.resets(shell), 1)
        self.assertEqual(other.stderr().count(RESET), 0)

    def active(self) -> int:
        text = x("xprop", "-root", "_NET_ACTIVE_WINDOW")
        try:
            return int(text.rsplit("#", 1)[1].split(",")[0].strip(), 16)
        except (IndexError, ValueError):
            return 0

    def test_no_detection_with_sharing_off(self):
        shell, page = self.start_driven(env={"VOREL_SHARED_SIGNIN": "0"})
        self.mark(page)
        reports = len(self.standin.reports())
        done = self.one_shot("--vorel-signout")
        self.assertEqual((done.returncode, done.stdout), (0, "shared sign-in: signed out (no record)\n"))
        self.assertIsNotNone(self.stamp())
        win = shell.wait_window()[0]
        subprocess.run(["wmctrl", "-i", "-a", win], timeout=20)
        time.sleep(4.5)  # three periods of a watcher, were there one
        self.assertEqual(self.resets(shell), 0)
        self.assertEqual(self.loads(reports), [])
        self.assertEqual(page.js('return localStorage.getItem("signin.mark");'), "kept")


if __name__ == "__main__":
    harness.main()
