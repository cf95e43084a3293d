#!/usr/bin/env python3
"""Calls with large arguments take faster paths than small ones (a long
base64 member travels as its bytes); they must give the same answers, also
on a page whose security policy blocks them."""

import os

import harness

SIZE = 300 * 1024


class LargeCalls(harness.ShellTest):
    def run_page(self, headers: dict) -> tuple[harness.Shell, dict]:
        self.standin.script({"/large/page": {"page": "spine_large.html", "headers": headers}})
        shell = self.start_shell(args=[f"https://{self.settings['app_host']}/large/page"],
                                 env={"VOREL_SHARED_SIGNIN": "0"})
        return shell, self.wait_report("spine-large", shell)["body"]

    def check(self, shell: harness.Shell, seen: dict) -> None:
        self.assertTrue(seen["begun"]["ok"], seen["begun"])
        path = seen["begun"]["value"]
        self.assertEqual(seen["chunk"], {"ok": True, "value": SIZE})
        self.assertEqual(seen["second"], {"ok": True, "value": 2 * SIZE})
        self.assertEqual(seen["wrapped"], {"ok": True, "value": 3 * SIZE})
        self.assertEqual(seen["notBase64"]["error"], "bad base64")
        self.assertEqual(seen["refused"]["error"], "Command vorel_no_such_command not allowed by ACL")
        with open(path, "rb") as f:
            data = f.read()
        want = bytes((i * 7) & 0xFF for i in range(SIZE))
        self.assertEqual(data, want * 3)
        self.assertTrue(shell.alive())

    def test_large_calls_are_answered(self):
        shell, seen = self.run_page({})
        self.check(shell, seen)
        self.assertEqual(seen["blocked"], 0)

    def test_a_security_policy_that_blocks_the_protocol_changes_no_answer(self):
        shell, seen = self.run_page({"Content-Security-Policy": "connect-src 'self'"})
        self.check(shell, seen)
        self.assertGreater(seen["blocked"], 0, "the policy was not in force")


if __name__ == "__main__":
    harness.main()
