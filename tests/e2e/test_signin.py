#!/usr/bin/env python3
"""The sign-in commands from a page in the real shell: state, mint, share,
forget and forget_here against the real keyring and the stand-in; the
sharing switch; refusals for pages that are not the own page.

Also holds the helpers of the other test_signin_* files: the keyring as
another desktop program of the platform writes it (secret-tool with the
item's attributes and label), the sign-in directory of a test user, and a
driver page (pages/signin_driver.html) that runs steps scripted on the
stand-in. Tokens never reach the test output: assertions on them say what
differs, not the values."""

from __future__ import annotations

import json
import os
import random
import string
import subprocess
import time
from pathlib import Path

import harness

BOUND = harness.REPORT_BOUND
TOKEN_CHARS = string.ascii_letters + string.digits + "+-./=_~"
UA = "VorelDesktop-Signin/0.1.0"
PREFIX = "[vorel-signin] "


def token(n: int = 40, tag: str = "t") -> str:
    """A random text of the refresh token's characters."""
    return tag + "".join(random.choice(TOKEN_CHARS) for _ in range(n - len(tag)))


def now_ms() -> int:
    return time.time_ns() // 1_000_000


wait_until = harness.wait_until


def fnv_dir_name(home: str | None) -> str:
    h = 0x84222325
    for b in (home or "").encode():
        h = ((h ^ b) * 0x1B3) & 0xFFFFFFFF
    return f"vorel-signin-{h:08x}"


# ---------------------------------------------------------------------------
class Keyring:
    """The shared record's item on the test environment's secret service,
    read and written as another desktop program would: secret-tool with the
    attributes service, username, target and application."""

    def __init__(self, domain: str, env: dict | None = None) -> None:
        self.service = ".".join(reversed(domain.split("."))) + ".desktop.signin"
        self.env = {**os.environ, **(env or {})}

    @property
    def label(self) -> str:
        return f"shared@{self.service}:default (vorel-shared-signin v0.1.0)"

    def _run(self, *argv: str, stdin: str | None = None) -> subprocess.CompletedProcess:
        return subprocess.run(["secret-tool", *argv], input=stdin, capture_output=True, text=True,
                              env=self.env, timeout=30)

    def store(self, text: str, application: str = "vorel-shared-signin") -> None:
        r = self._run("store", "--label=" + self.label, "service", self.service, "username", "shared",
                      "target", "default", "application", application, stdin=text)
        if r.returncode != 0:
            raise AssertionError(f"secret-tool store failed: {r.stderr.strip()}")

    def store_record(self, user_id: str, refresh_token: str, updated_at: int = 1) -> str:
        text = json.dumps({"v": 1, "user_id": user_id, "refresh_token": refresh_token, "updated_at": updated_at},
                          separators=(",", ":"))
        self.store(text)
        return text

    def read(self) -> str | None:
        r = self._run("lookup", "service", self.service, "username", "shared", "target", "default")
        return r.stdout if r.returncode == 0 and r.stdout != "" else None

    def record(self) -> dict | None:
        text = self.read()
        return None if text is None else json.loads(text)

    def items(self) -> list[dict]:
        """Label and attributes of every item of the service (never the secret)."""
        r = self._run("search", "--all", "service", self.service)
        items: list[dict] = []
        for line in (r.stdout + "\n" + r.stderr).splitlines():
            if line.startswith("[/"):
                items.append({"attributes": {}})
            elif items and line.startswith("label = "):
                items[-1]["label"] = line[len("label = "):]
            elif items and line.startswith("attribute."):
                k, _, v = line[len("attribute."):].partition(" = ")
                items[-1]["attributes"][k] = v
        return items

    def clear(self) -> None:
        self._run("clear", "service", self.service)


# ---------------------------------------------------------------------------
class Page(harness.StepPage):
    """One document of pages/signin_driver.html, addressed by its channel."""

    area = "signin"


def ok(value) -> dict:
    return {"ok": True, "value": value}


def err(text: str) -> dict:
    return {"ok": False, "error": text, "type": "string"}


# ---------------------------------------------------------------------------
class SigninTest(harness.ShellTest):
    """One test user per test (HOME and runtime folder shared by every
    process of the test), a clean keyring before and after."""

    def setUp(self) -> None:
        super().setUp()
        self.home = self.workdir / "user-home"
        self.run_dir = self.workdir / "user-run"
        self.home.mkdir()
        self.run_dir.mkdir(mode=0o700)
        self.keyring = Keyring(self.settings["domain"])
        self.keyring.clear()
        self.addCleanup(self.keyring.clear)

    # -- places ---------------------------------------------------------
    @property
    def signin_dir(self) -> Path:
        return self.run_dir / fnv_dir_name(str(self.home))

    def stamp(self) -> int | None:
        try:
            text = (self.signin_dir / "signed-out-at").read_text()
        except FileNotFoundError:
            return None
        self.assertTrue(text.endswith("\n") and text[:-1].lstrip("-").isdigit(), repr(text))
        return int(text)

    def write_stamp(self, value: int) -> None:
        self.signin_dir.mkdir(mode=0o700, parents=True, exist_ok=True)
        (self.signin_dir / "signed-out-at").write_text(f"{value}\n")

    def hold_lock(self) -> Path:
        """A device lock of another live program (fresh, so never stale)."""
        self.signin_dir.mkdir(mode=0o700, parents=True, exist_ok=True)
        lock = self.signin_dir / "device.lock"
        lock.write_text(f"{os.getpid()}\n")
        self.addCleanup(lambda: lock.unlink(missing_ok=True))
        return lock

    def app_url(self, path: str) -> str:
        return f"https://{self.settings['app_host']}{path}"

    def driver_url(self, query: str = "") -> str:
        return self.app_url("/pages/signin_driver.html" + (("?" + query) if query else ""))

    def panel_path(self) -> str:
        return "/app/" + self.settings["panel_id"]

    # -- processes ------------------------------------------------------
    def user_env(self, env: dict | None = None) -> dict:
        return dict(env or {})

    def start_user_shell(self, args=(), env: dict | None = None) -> harness.Shell:
        return self.start_shell(args, self.user_env(env), home=self.home, runtime_dir=self.run_dir)

    def start_driven(self, args=None, env: dict | None = None) -> tuple[harness.Shell, Page]:
        # The panel address serves the driver page too, for the loads of PANEL_URL.
        self.standin.script({self.panel_path(): {"page": "signin_driver.html"}})
        shell = self.start_user_shell([self.driver_url()] if args is None else args, env)
        page = self.wait_page(shell)
        shell.wait_stderr(PREFIX + "start: ")
        return shell, page

    def wait_page(self, shell: harness.Shell, since: int = 0, bound: float = BOUND,
                  href: str | None = None) -> Page:
        """The first driver page load since a report count (of that address
        only, when given: another shell's pages report to the same stand-in)."""
        def found():
            for r in self.standin.reports(since):
                b = r.get("body")
                if isinstance(b, dict) and b.get("page") == "signin-load" and href in (None, b.get("href")):
                    return r
            return None

        return Page(self, wait_until(found, "a driver page load", bound, shell), shell)

    def loads(self, since: int = 0) -> list[dict]:
        return [r["body"] for r in self.standin.reports(since)
                if isinstance(r.get("body"), dict) and r["body"].get("page") == "signin-load"]

    def step_answers(self, since: int = 0) -> list[dict]:
        """Answers reported by driver steps since a report count."""
        return [r["body"]["result"] for r in self.standin.reports(since)
                if isinstance(r.get("body"), dict) and r["body"].get("page") == "signin-step"]

    def one_shot(self, *args: str, env: dict | None = None, argv0: str | None = None) -> subprocess.CompletedProcess:
        """The real binary in a one-shot mode, as the test user."""
        probe = harness.Shell(self.settings["binary"], (), self.user_env(env), home=self.home,
                              runtime_dir=self.run_dir, workdir=self.workdir)
        try:
            if not Path(self.settings["binary"]).is_file():
                raise AssertionError("no shell binary")
            return subprocess.run([argv0 or self.settings["binary"], *args], executable=self.settings["binary"],
                                  env=probe.env, cwd=probe.dir, stdin=subprocess.DEVNULL, capture_output=True,
                                  text=True, timeout=60)
        finally:
            probe.cleanup()

    # -- requests -------------------------------------------------------
    def posts(self, path: str, since: int = 0) -> list[dict]:
        return [r for r in self.standin.requests(since) if r["path"] == path and r["method"] == "POST"]

    def signin_posts(self, since: int = 0) -> list[str]:
        return [r["path"] for r in self.standin.requests(since) if r["method"] == "POST" and r["path"].startswith("/api/")]

    def assert_web_client(self, request: dict) -> None:
        self.assertEqual(request["headers"].get("User-Agent"), UA)
        self.assertEqual(request["headers"].get("Content-Type"), "application/json")

    def assert_not_in_output(self, shell: harness.Shell, *secrets: str) -> None:
        text = shell.stdout() + shell.stderr()
        leaked = [i for i, s in enumerate(secrets) if s and s in text]
        self.assertFalse(leaked, f"secrets number {leaked} appear in the shell's output")

    def signin_lines(self, shell: harness.Shell) -> list[str]:
        return [line.rstrip("\n")[len(PREFIX):] for line in shell.stderr().splitlines(True)
                if line.startswith(PREFIX)]

    def assert_record(self, user_id: str, refresh_token: str) -> dict:
        text = self.keyring.read()
        self.assertIsNotNone(text, "no shared record in the keyring")
        record = json.loads(text)
        self.assertEqual(list(record), ["v", "user_id", "refresh_token", "updated_at"])
        self.assertEqual(record["v"], 1)
        self.assertEqual(record["user_id"], user_id)
        self.assertTrue(record["refresh_token"] == refresh_token, "the record holds another refresh token")
        self.assertEqual(text, json.dumps(record, separators=(",", ":")), "the record is not compact JSON")
        return record


# ---------------------------------------------------------------------------
class Commands(SigninTest):
    def test_commands_from_the_own_page(self):
        shell, page = self.start_driven()
        self.assertEqual(page.href, self.driver_url())
        wait_until(lambda: any(l.startswith("start: ") for l in self.signin_lines(shell)), "the start line")
        self.assertEqual(self.signin_lines(shell)[0], "start: own sign-in (no-record)")
        self.assertEqual(page.call("vorel_signin_state"), ok({"signed_in": False}))

        # White space only: refused before the lock and without a request.
        for cmd, key, code in (("vorel_signin_mint", "access", "bad-token"),
                               ("vorel_signin_share", "ticket", "bad-ticket")):
            with self.subTest(cmd=cmd):
                since = len(self.standin.requests())
                self.assertEqual(page.call(cmd, {key: " \t\u00a0\u2003\n"}), err(code))
                self.assertEqual(self.signin_posts(since), [])
        self.assertIn("mint: bad-token", self.signin_lines(shell))
        self.assertIn("adopt: bad-ticket", self.signin_lines(shell))
        self.assertIsNone(self.keyring.read())

        # Mint: the access token goes out untrimmed, the redeemed pair is stored.
        access, ticket, user, refresh = " " + token(24, "a"), token(32, "k"), "u_signin-1", token(60, "r")
        since = len(self.standin.requests())
        self.standin.script({
            "/api/sso/ticket": {"body": {"ticket": ticket}},
            "/api/sso/client-session": {"body": {"user": {"id": user}, "token": token(), "refreshToken": refresh}},
        })
        before = now_ms()
        self.assertEqual(page.call("vorel_signin_mint", {"access": access}), ok(True))
        self.assertEqual(self.signin_posts(since), ["/api/sso/ticket", "/api/sso/client-session"])
        mint, redeem = self.posts("/api/sso/ticket", since)[0], self.posts("/api/sso/client-session", since)[0]
        for r in (mint, redeem):
            self.assert_web_client(r)
        self.assertTrue(mint["headers"].get("Authorization") == "Bearer " + access,
                        "the ticket call does not carry the untrimmed access token")
        self.assertEqual(mint["body"], '{"panel":"dorv-desktop"}')
        self.assertNotIn("Authorization", redeem["headers"])
        self.assertTrue(redeem["json"] == {"ticket": ticket}, "the client-session call carries another ticket")
        record = self.assert_record(user, refresh)
        self.assertTrue(before - 1000 <= record["updated_at"] <= now_ms() + 1000, "updated_at is not now")
        items = self.keyring.items()
        self.assertEqual(len(items), 1, items)
        self.assertEqual(items[0].get("label"), self.keyring.label)
        self.assertEqual({k: v for k, v in items[0]["attributes"].items() if k != "xdg:schema"},
                         {"service": self.keyring.service, "username": "shared", "target": "default",
                          "application": "vorel-shared-signin"})
        self.assertIn("mint: shared record written", self.signin_lines(shell))
        self.assertFalse((self.signin_dir / "device.lock").exists(), "the lock was not released")
        self.assertEqual(page.call("vorel_signin_state"), ok({"signed_in": True}))

        # Share replaces the record in the same item.
        user2, refresh2, ticket2 = "u-2", token(16, "s"), token(20, "q")
        since = len(self.standin.requests())
        self.standin.script({"/api/sso/client-session":
                             {"body": {"user": {"id": user2}, "token": "", "refreshToken": refresh2}}})
        self.assertEqual(page.call("vorel_signin_share", {"ticket": ticket2}), ok(True))
        self.assertEqual(self.signin_posts(since), ["/api/sso/client-session"])
        self.assertTrue(self.posts("/api/sso/client-session", since)[0]["json"] == {"ticket": ticket2})
        self.assert_record(user2, refresh2)
        self.assertEqual(len(self.keyring.items()), 1)
        self.assertIn("adopt: shared record written", self.signin_lines(shell))

        # Failures of the platform's replies leave the record as it was.
        stored = self.keyring.read()
        session_ok = {"body": {"user": {"id": "u3"}, "token": "x", "refreshToken": token()}}
        cases = [
            ("vorel_signin_mint", {"/api/sso/ticket": {"status": 401}}, "refused"),
            ("vorel_signin_mint", {"/api/sso/ticket": {"status": 404}}, "unavailable"),
            ("vorel_signin_mint", {"/api/sso/ticket": {"body": {"ticket": "abc"}}}, "bad-reply"),
            ("vorel_signin_mint", {"/api/sso/ticket": {"body": {"ticket": ticket}},
                                   "/api/sso/client-session": {"status": 403}}, "refused"),
            ("vorel_signin_share", {"/api/sso/client-session": {"status": 204}}, "bad-reply"),
            ("vorel_signin_share", {"/api/sso/client-session": {"status": 502}}, "unavailable"),
            ("vorel_signin_share", {"/api/sso/client-session":
                                    {"body": {"user": {"id": "u3"}, "token": "x", "refreshToken": "short"}}},
             "no-vault"),
            ("vorel_signin_share", {"/api/sso/client-session":
                                    {"body": {"user": {"id": "bad.id"}, "token": "x", "refreshToken": token()}}},
             "no-vault"),
            ("vorel_signin_share", {"/api/sso/client-session": {"body": {"user": {"id": ""}, **{
                k: v for k, v in session_ok["body"].items() if k != "user"}}}}, "bad-reply"),
        ]
        for cmd, script, code in cases:
            with self.subTest(cmd=cmd, code=code, script=list(script)):
                self.standin.script({"/api/sso/ticket": None, "/api/sso/client-session": None, **script})
                key = "access" if cmd == "vorel_signin_mint" else "ticket"
                self.assertEqual(page.call(cmd, {key: token(20, "z")}), err(code))
                self.assertTrue(self.keyring.read() == stored, "a failed call changed the record")
                tag = "mint: " if cmd == "vorel_signin_mint" else "adopt: "
                self.assertIn(tag + code, self.signin_lines(shell))

        # A held device lock: busy, and nothing is sent.
        lock = self.hold_lock()
        since = len(self.standin.requests())
        self.assertEqual(page.call("vorel_signin_share", {"ticket": ticket2}), err("busy"))
        self.assertEqual(self.signin_posts(since), [])
        self.assertEqual(page.call("vorel_signin_forget_here"), err("busy"))
        self.assertTrue(lock.exists(), "another program's lock was removed")
        lock.unlink()
        self.assertIn("adopt: busy", self.signin_lines(shell))
        self.assertIn("forget: busy", self.signin_lines(shell))
        self.assertTrue(self.keyring.read() == stored)

        # Forget: logout with the stored token, record gone, stamp written;
        # this shell's own detection then resets the main window.
        self.standin.script({"/api/auth/logout": {"status": 200, "body": {}}})
        before = now_ms()
        since, reports = len(self.standin.requests()), len(self.standin.reports())
        # The reset may come before the page reports the answer.
        steps = len(self.standin.reports())
        page.post({"call": "vorel_signin_forget", "args": {}})
        reset = self.wait_page(shell, reports)
        self.assertIn(self.step_answers(steps), ([], [ok(True)]))
        logout = self.posts("/api/auth/logout", since)
        self.assertEqual(len(logout), 1)
        self.assert_web_client(logout[0])
        self.assertTrue(logout[0]["body"] == '{"everywhere":true,"refreshToken":"' + refresh2 + '"}',
                        "the logout body is not {everywhere, refreshToken} in this order")
        self.assertNotIn("Authorization", logout[0]["headers"])
        self.assertIsNone(self.keyring.read())
        self.assertEqual(self.keyring.items(), [])
        first = self.stamp()
        self.assertIsNotNone(first)
        self.assertGreaterEqual(first, before)
        self.assertIn("forget: record removed", self.signin_lines(shell))
        page = reset
        self.assertEqual(page.href, self.driver_url(), "the detection loaded another address than the start")
        self.assertIn("signed out elsewhere: clearing this app's cookies and showing the sign-in wall",
                      self.signin_lines(shell))

        # forget_here without a record: false, no logout, a newer stamp, one
        # reset by the command itself (PANEL_URL), none by the detection.
        since, reports = len(self.standin.requests()), len(self.standin.reports())
        page.post({"call": "vorel_signin_forget_here", "args": {}})
        here = self.wait_page(shell, reports)
        self.assertEqual(here.href, self.panel_url())
        self.assertIn(self.step_answers(reports), ([], [ok(False)]))
        self.assertEqual(self.posts("/api/auth/logout", since), [])
        self.assertGreater(self.stamp(), first)
        lines = self.signin_lines(shell)
        self.assertIn("forget: no record", lines)
        self.assertIn("forget: this app clears its cookies now", lines)
        resets = lines.count("signed out elsewhere: clearing this app's cookies and showing the sign-in wall")
        # Three periods of the watcher: it must stay quiet. (A check that
        # fell between the stamp write and the command marking it seen could
        # still act once; that gap is far below a millisecond.)
        time.sleep(4.5)
        self.assertEqual(self.signin_lines(shell).count(
            "signed out elsewhere: clearing this app's cookies and showing the sign-in wall"), resets)
        self.assertEqual(len(self.loads(reports)), 1, "the page was loaded again")
        self.assertEqual(here.call("vorel_signin_state"), ok({"signed_in": False}))
        self.assert_not_in_output(shell, access, ticket, refresh, refresh2, ticket2)

    def test_pages_that_are_not_the_own_page(self):
        refresh = token()
        self.keyring.store_record("u1", refresh)
        shell, page = self.start_driven()
        # A window of its own on a granted origin passes the access tables,
        # yet only the window "main" is the own page.
        reports = len(self.standin.reports())
        self.assertEqual(page.call("vorel_open_window", {"url": self.driver_url("w=private"),
                                                         "label": "private-signin"}), ok(None))
        other = self.wait_page(shell, reports)
        self.assertEqual(other.href, self.driver_url("w=private"))
        since = len(self.standin.requests())
        for cmd, args in (("vorel_signin_state", {}), ("vorel_signin_mint", {"access": token()}),
                          ("vorel_signin_share", {"ticket": token()}), ("vorel_signin_forget_here", {})):
            with self.subTest(cmd=cmd):
                self.assertEqual(other.call(cmd, args), err("no"))
        self.assertEqual(self.signin_posts(since), [])
        self.assertIsNotNone(self.keyring.read())
        # A missing argument is the bridge's refusal, before the own-page test.
        missing = other.call("vorel_signin_mint", {})
        self.assertFalse(missing["ok"])
        self.assertIn("missing required key access", missing["error"])

        # Forget has no own-page test: it signs out from the other window.
        self.assertEqual(other.call("vorel_signin_forget"), ok(True))
        self.assertIsNone(self.keyring.read())
        self.assertEqual(len(self.posts("/api/auth/logout", since)), 1)
        self.assertIn("forget: record removed", self.signin_lines(shell))
        self.assert_not_in_output(shell, refresh)


class SharingSwitch(SigninTest):
    def test_sharing_off(self):
        for value in ("0", " 0 ", "0\n"):
            with self.subTest(value=value):
                self.keyring.clear()
                refresh = token()
                stored = self.keyring.store_record("u1", refresh)
                self.standin.reset()
                shell, page = self.start_driven(env={"VOREL_SHARED_SIGNIN": value})
                self.assertEqual(page.call("vorel_signin_state"), ok({"signed_in": False}))
                if value == "0":
                    self.standin.script({"/api/sso/ticket": {"body": {"ticket": token()}},
                                         "/api/sso/client-session": {"body": {"user": {"id": "u9"}, "token": "x",
                                                                              "refreshToken": token()}}})
                    self.assertEqual(page.call("vorel_signin_mint", {"access": token()}), ok(False))
                    self.assertEqual(page.call("vorel_signin_share", {"ticket": token()}), ok(False))
                    self.assertEqual(page.call("vorel_signin_forget"), ok(False))
                    self.assertIsNone(self.stamp(), "a stamp was written with sharing off")
                    reports = len(self.standin.reports())
                    page.post({"call": "vorel_signin_forget_here", "args": {}})
                    here = self.wait_page(shell, reports)
                    self.assertEqual(here.href, self.panel_url())
                    self.assertIn(self.step_answers(reports), ([], [ok(False)]))
                    shell.wait_stderr("forget: this app clears its cookies now")
                    self.assertEqual(self.signin_lines(shell),
                                     ["start: off", "forget: this app clears its cookies now"])
                else:
                    self.assertEqual(self.signin_lines(shell), ["start: off"])
                self.assertEqual(self.signin_posts(), [])
                self.assertTrue(self.keyring.read() == stored, "sharing off changed the record")
                shell.stop()

    def test_values_that_leave_sharing_on(self):
        for value in ("00", "false", ""):
            with self.subTest(value=value):
                self.standin.reset()
                self.keyring.clear()
                self.keyring.store_record("u1", token())
                shell, page = self.start_driven(env={"VOREL_SHARED_SIGNIN": value})
                self.assertEqual(page.call("vorel_signin_state"), ok({"signed_in": True}))
                # The refresh is not scripted (503): the start was offline.
                self.assertEqual(self.signin_lines(shell)[0], "start: own sign-in (offline)")
                shell.stop()


class NoSecretStore(SigninTest):
    def test_unusable_secret_store(self):
        # No session bus: the secret service cannot be reached.
        env = {"DBUS_SESSION_BUS_ADDRESS": "unix:path=" + str(self.workdir / "no-bus")}
        shell, page = self.start_driven(env=env)
        self.assertEqual(self.signin_lines(shell)[0], "start: own sign-in (no-vault)")
        self.assertEqual(page.call("vorel_signin_state"), ok({"signed_in": False}))
        self.standin.script({"/api/sso/ticket": {"body": {"ticket": token()}},
                             "/api/sso/client-session": {"body": {"user": {"id": "u9"}, "token": "x",
                                                                  "refreshToken": token()}}})
        self.assertEqual(page.call("vorel_signin_mint", {"access": token()}), err("no-vault"))
        self.assertEqual(page.call("vorel_signin_share", {"ticket": token()}), err("no-vault"))
        self.assertEqual(page.call("vorel_signin_forget"), err("no-vault"))
        lines = self.signin_lines(shell)
        for line in ("mint: no-vault", "adopt: no-vault", "forget: no-vault"):
            self.assertIn(line, lines)


if __name__ == "__main__":
    harness.main()
