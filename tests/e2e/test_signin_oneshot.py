#!/usr/bin/env python3
"""The one-shot modes of the real binary: --vorel-signin-state and
--vorel-signout print one line on the right stream and exit 0 or 2, as
whole arguments at any position, without a window and whatever the sharing
switch says."""

from __future__ import annotations

import json

import harness
from test_signin import PREFIX, SigninTest, now_ms, token

IN = "shared sign-in: signed in\n"
OUT = "shared sign-in: signed out\n"
REMOVED = "shared sign-in: signed out (record removed)\n"
NO_RECORD = "shared sign-in: signed out (no record)\n"


class OneShot(SigninTest):
    def assert_run(self, done, code: int, stdout: str, stderr: str = "") -> None:
        self.assertEqual((done.returncode, done.stdout, done.stderr), (code, stdout, stderr))

    def test_state_mode(self):
        self.assert_run(self.one_shot("--vorel-signin-state"), 0, OUT)
        refresh = token()
        self.keyring.store_record("u1", refresh)
        stored = self.keyring.read()
        for args in (["--vorel-signin-state"], ["https://example.invalid/x", "--vorel-signin-state"],
                     ["--vorel-signin-state", "--vorel-signout"], ["--vorel-signout", "--vorel-signin-state"]):
            for env in ({}, {"VOREL_SHARED_SIGNIN": "0"}):
                with self.subTest(args=args, env=env):
                    self.assert_run(self.one_shot(*args, env=env), 0, IN)
        # The program name counts as an argument too.
        self.assert_run(self.one_shot(argv0="--vorel-signin-state"), 0, IN)
        # Reporting the state changes nothing and calls nobody.
        self.assertTrue(self.keyring.read() == stored)
        self.assertIsNone(self.stamp())
        self.assertEqual(self.signin_posts(), [])

        # A record that breaks the limits, or does not decode, is no sign-in.
        for text in (json.dumps({"v": 1, "user_id": "u1", "refresh_token": "a" * 15}),
                     json.dumps({"v": 2, "user_id": "u1", "refresh_token": token()}),
                     json.dumps({"v": 1, "user_id": "u.1", "refresh_token": token()}),
                     '{"v":1,"user_id":"u1","refresh_token":"' + token() + '"}x',
                     "not json"):
            with self.subTest(stored=text[:12]):
                self.keyring.store(text)
                self.assert_run(self.one_shot("--vorel-signin-state"), 0, OUT)
        # Other key orders, unknown keys and the array form are records.
        for text in ('{"updated_at":5,"refresh_token":"' + token() + '","user_id":"abc","v":1,"extra":[1,2]}',
                     '[1,"abc","' + token() + '"]\n'):
            with self.subTest(stored=text[:12]):
                self.keyring.store(text)
                self.assert_run(self.one_shot("--vorel-signin-state"), 0, IN)

        # Without a reachable secret store: signed out, still exit 0.
        no_bus = {"DBUS_SESSION_BUS_ADDRESS": "unix:path=" + str(self.workdir / "no-bus")}
        self.assert_run(self.one_shot("--vorel-signin-state", env=no_bus), 0, OUT)

    def test_signout_mode(self):
        refresh = token()
        self.keyring.store_record("u1", refresh)
        self.standin.script({"/api/auth/logout": {"status": 200, "body": {}}})
        before = now_ms()
        # After an address, with sharing off: still the sign-out.
        done = self.one_shot(self.panel_url(), "--vorel-signout", env={"VOREL_SHARED_SIGNIN": "0"})
        self.assert_run(done, 0, REMOVED)
        logout = self.posts("/api/auth/logout")
        self.assertEqual(len(logout), 1)
        self.assert_web_client(logout[0])
        self.assertTrue(logout[0]["body"] == '{"everywhere":true,"refreshToken":"' + refresh + '"}',
                        "the logout body is not {everywhere, refreshToken} in this order")
        self.assertIsNone(self.keyring.read())
        first = self.stamp()
        self.assertIsNotNone(first)
        self.assertGreaterEqual(first, before)
        self.assertFalse((self.signin_dir / "device.lock").exists())
        self.assertEqual(oct(self.signin_dir.stat().st_mode & 0o777), oct(0o700))

        # Without a record: no logout, and the stamp is renewed all the same.
        since = len(self.standin.requests())
        self.assert_run(self.one_shot("--vorel-signout"), 0, NO_RECORD)
        self.assertEqual(self.signin_posts(since), [])
        self.assertGreater(self.stamp(), first)

        # A stored text that is not a valid record: no logout, removed anyway.
        self.keyring.store('{"v":1,"user_id":"u1","refresh_token":"short"}')
        self.assert_run(self.one_shot("--vorel-signout"), 0, NO_RECORD)
        self.assertEqual(self.signin_posts(since), [])
        self.assertIsNone(self.keyring.read())

        # An unreachable platform does not fail the sign-out.
        self.keyring.store_record("u1", token())
        self.standin.script({"/api/auth/logout": {"close": True}})
        self.assert_run(self.one_shot("--vorel-signout"), 0, REMOVED)
        self.assertIsNone(self.keyring.read())

    def test_signout_failures(self):
        self.keyring.store_record("u1", token())
        stored = self.keyring.read()
        self.write_stamp(777)
        lock = self.hold_lock()
        self.assert_run(self.one_shot("--vorel-signout"), 2, "", "shared sign-in: sign-out failed (busy)\n")
        self.assertTrue(lock.exists(), "another program's lock was removed")
        self.assertTrue(self.keyring.read() == stored)
        self.assertEqual(self.stamp(), 777)
        self.assertEqual(self.signin_posts(), [])
        lock.unlink()

        no_bus = {"DBUS_SESSION_BUS_ADDRESS": "unix:path=" + str(self.workdir / "no-bus")}
        self.assert_run(self.one_shot("--vorel-signout", env=no_bus), 2, "",
                        "shared sign-in: sign-out failed (no-vault)\n")
        self.assertEqual(self.stamp(), 777)
        self.assertTrue(self.keyring.read() == stored)
        self.assertFalse((self.signin_dir / "device.lock").exists())

    def test_signout_removes_the_items_of_every_program(self):
        # Two programs that tag "application" differently each keep an item.
        text = self.keyring.store_record("u1", token())
        self.keyring.store(text, application="another-desktop-program")
        self.assertEqual(len(self.keyring.items()), 2)
        self.standin.script({"/api/auth/logout": {"status": 200, "body": {}}})
        self.assert_run(self.one_shot("--vorel-signin-state"), 0, IN)
        self.assert_run(self.one_shot("--vorel-signout"), 0, REMOVED)
        self.assert_run(self.one_shot("--vorel-signin-state"), 0, OUT)
        self.assertEqual(self.keyring.items(), [])

    def test_directory_named_by_the_user_may_be_a_link(self):
        real = self.workdir / "signin-real"
        real.mkdir(mode=0o700)
        named = self.workdir / "signin-link"
        named.symlink_to(real, target_is_directory=True)
        env = {"VOREL_SIGNIN_DIR": str(named)}
        self.keyring.store_record("u1", token())
        self.standin.script({"/api/auth/logout": {"status": 200, "body": {}}})
        self.assert_run(self.one_shot("--vorel-signout", env=env), 0, REMOVED)
        stamp = (real / "signed-out-at").read_text()
        self.assertTrue(stamp.endswith("\n") and stamp[:-1].isdigit(), repr(stamp))
        self.assertFalse((real / "device.lock").exists())
        self.assertIsNone(self.stamp(), "the computed directory was used")

    def test_look_alikes_are_no_flags(self):
        # The shell starts normally: its start-up line shows it, and the
        # record is still there afterwards.
        self.keyring.store_record("u1", token())
        stored = self.keyring.read()
        for flag in ("--VOREL-SIGNOUT", "--vorel-signout=1", " --vorel-signout", "--vorel-signin-state "):
            with self.subTest(flag=flag):
                shell = self.start_user_shell([flag])
                shell.wait_stderr(PREFIX + "start: ")
                self.assertTrue(shell.alive())
                self.assertEqual(shell.stdout(), "")
                shell.stop()
                self.assertTrue(self.keyring.read() == stored)
        self.assertIsNone(self.stamp())


if __name__ == "__main__":
    harness.main()
