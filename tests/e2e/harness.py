"""Harness of the end-to-end tests: the real shell binary under Xvfb against
the local stand-in of the platform (tools/test-env.sh provides both).

A test file:

    import harness

    class Startup(harness.ShellTest):
        def test_x(self):
            shell = self.start_shell(env={"LANG": "en_US.UTF-8"})
            report = self.wait_report("panel", shell)
            ...

    if __name__ == "__main__":
        harness.main()

Run directly (python3 tests/e2e/test_x.py) the file re-runs itself inside
tools/test-env.sh; under ctest the test build's settings come from the
file named by VOREL_E2E_SETTINGS.
"""

from __future__ import annotations

import json
import os
import shutil
import signal
import ssl
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import urllib.request
from pathlib import Path

HERE = Path(__file__).resolve().parent
ROOT = HERE.parent.parent
SKIP = 77  # ctest SKIP_RETURN_CODE

# Bounds for waiting, not timing assertions: generous on a slow machine.
START_BOUND = 60.0
REPORT_BOUND = 60.0


def settings() -> dict:
    """The test build's settings: binary path, hosts, panel address, names."""
    path = os.environ.get("VOREL_E2E_SETTINGS")
    if not path:
        path = str(ROOT / "build-test" / "tests" / "e2e" / "e2e-settings.json")
    with open(path, encoding="utf-8") as f:
        return json.load(f)


# ---------------------------------------------------------------------------
class StandIn:
    """Client of the stand-in's control API."""

    def __init__(self, base: str | None = None, cert: str | None = None) -> None:
        self.base = (base or os.environ["VOREL_E2E_STANDIN"]).rstrip("/")
        self.ctx = ssl.create_default_context(cafile=cert or os.environ["VOREL_E2E_CERT"])

    def _call(self, method: str, path: str, value=None):
        data = None if value is None else json.dumps(value).encode()
        req = urllib.request.Request(self.base + path, data=data, method=method,
                                     headers={"Content-Type": "application/json"})
        with urllib.request.urlopen(req, context=self.ctx, timeout=10) as r:
            body = r.read()
        return json.loads(body) if body else None

    def ping(self) -> bool:
        try:
            return bool(self._call("GET", "/__control/ping")["ok"])
        except OSError:
            return False

    def reset(self) -> None:
        self._call("POST", "/__control/reset", {})

    def script(self, table: dict) -> None:
        """{path: reply | [reply, ...] | None}: see tests/e2e/standin.py."""
        self._call("POST", "/__control/script", table)

    def release(self, name: str) -> None:
        """Lets the replies scripted with "hold": name go."""
        self._call("POST", "/__control/release", {"name": name})

    def reports(self, since: int = 0) -> list[dict]:
        return self._call("GET", f"/__reports?since={since}")["reports"]

    def requests(self, since: int = 0) -> list[dict]:
        return self._call("GET", f"/__requests?since={since}")["requests"]

    def requests_to(self, path: str) -> list[dict]:
        return [r for r in self.requests() if r["path"] == path]


def _zombie(pid: int) -> bool:
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0] == "Z"
    except OSError:
        return True


# ---------------------------------------------------------------------------
class ShellGone(AssertionError):
    pass


class Shell:
    """One process of the shell with a clean environment of its own."""

    def __init__(self, binary: str, args=(), env: dict | None = None, home: Path | None = None,
                 runtime_dir: Path | None = None, path_prepend=(), workdir: Path | None = None) -> None:
        self.binary = binary
        self.args = list(args)
        self.dir = Path(tempfile.mkdtemp(prefix="shell.", dir=workdir))
        self.home = home or self.dir / "home"
        self.runtime_dir = runtime_dir or self.dir / "run"
        for d in (self.home, self.runtime_dir, self.dir / "tmp"):
            d.mkdir(parents=True, exist_ok=True)
        os.chmod(self.runtime_dir, 0o700)
        self.env = self.clean_env(path_prepend)
        for k, v in (env or {}).items():
            if v is None:
                self.env.pop(k, None)
            else:
                self.env[k] = v
        self.proc: subprocess.Popen | None = None
        self.out: list[str] = []
        self.err: list[str] = []
        self.lines = threading.Condition()
        self.readers: list[threading.Thread] = []

    def clean_env(self, path_prepend) -> dict:
        env = {
            "PATH": os.pathsep.join([*map(str, path_prepend), os.environ.get("PATH", "/usr/bin:/bin")]),
            "HOME": str(self.home),
            "XDG_RUNTIME_DIR": str(self.runtime_dir),
            "XDG_CONFIG_HOME": str(self.home / ".config"),
            "XDG_DATA_HOME": str(self.home / ".local" / "share"),
            "XDG_CACHE_HOME": str(self.home / ".cache"),
            "XDG_STATE_HOME": str(self.home / ".local" / "state"),
            "TMPDIR": str(self.dir / "tmp"),
            "LANG": "C.UTF-8",
            "GSETTINGS_BACKEND": "memory",
            "NO_AT_BRIDGE": "1",
        }
        for k in ("DISPLAY", "XAUTHORITY", "DBUS_SESSION_BUS_ADDRESS"):
            if k in os.environ:
                env[k] = os.environ[k]
        return env

    # -- life -----------------------------------------------------------
    def start(self) -> "Shell":
        if not Path(self.binary).is_file():
            raise unittest.SkipTest(f"no shell binary at {self.binary}")
        self.proc = subprocess.Popen([self.binary, *self.args], env=self.env, cwd=self.dir,
                                     stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE, start_new_session=True)
        for stream, sink in ((self.proc.stdout, self.out), (self.proc.stderr, self.err)):
            t = threading.Thread(target=self._read, args=(stream, sink), daemon=True)
            t.start()
            self.readers.append(t)
        return self

    def _read(self, stream, sink: list[str]) -> None:
        for raw in iter(stream.readline, b""):
            with self.lines:
                sink.append(raw.decode("utf-8", "replace"))
                self.lines.notify_all()
        with self.lines:
            self.lines.notify_all()

    @property
    def pid(self) -> int:
        assert self.proc is not None
        return self.proc.pid

    def alive(self) -> bool:
        return self.proc is not None and self.proc.poll() is None

    def stdout(self) -> str:
        with self.lines:
            return "".join(self.out)

    def stderr(self) -> str:
        with self.lines:
            return "".join(self.err)

    def check_alive(self) -> None:
        """Fails (or skips, for the placeholder binary) once the shell has ended."""
        if self.alive():
            return
        for t in self.readers:
            t.join(timeout=2)
        text = self.stdout() + self.stderr()
        if "placeholder" in text:
            raise unittest.SkipTest("the shell binary is still a placeholder")
        raise ShellGone(f"the shell ended with {self.proc.returncode}:\n{text}")

    def wait_exit(self, bound: float = START_BOUND) -> int:
        assert self.proc is not None
        code = self.proc.wait(timeout=bound)
        for t in self.readers:
            t.join(timeout=5)
        return code

    def wait_stderr(self, text: str, bound: float = REPORT_BOUND) -> str:
        """The first standard-error line holding text."""
        deadline = time.monotonic() + bound
        with self.lines:
            while True:
                for line in self.err:
                    if text in line:
                        return line
                if not self.alive() and all(not t.is_alive() for t in self.readers):
                    break
                left = deadline - time.monotonic()
                if left <= 0:
                    break
                self.lines.wait(min(left, 0.5))
        self.check_alive()
        raise AssertionError(f"no line with {text!r} on standard error:\n{self.stderr()}")

    def descendants(self) -> list[int]:
        children: dict[int, list[int]] = {}
        for d in os.listdir("/proc"):
            if not d.isdigit():
                continue
            try:
                with open(f"/proc/{d}/stat") as f:
                    stat = f.read()
                ppid = int(stat.rsplit(")", 1)[1].split()[1])
            except (OSError, ValueError, IndexError):
                continue
            children.setdefault(ppid, []).append(int(d))
        out, todo = [], [self.pid]
        while todo:
            p = todo.pop()
            for c in children.get(p, []):
                out.append(c)
                todo.append(c)
        return out

    def stop(self) -> None:
        """Ends the shell and every process it started."""
        if self.proc is None:
            return
        tree = self.descendants() if self.alive() else []

        def signal_all(sig: int) -> None:
            try:
                os.killpg(self.pid, sig)
            except ProcessLookupError:
                pass
            for p in tree:
                try:
                    os.kill(p, sig)
                except ProcessLookupError:
                    pass

        signal_all(signal.SIGTERM)
        try:
            self.proc.wait(timeout=5)
        except subprocess.TimeoutExpired:
            signal_all(signal.SIGKILL)
            self.proc.wait(timeout=5)
        deadline = time.monotonic() + 2
        while tree and time.monotonic() < deadline:
            tree = [p for p in tree if Path(f"/proc/{p}").exists() and not _zombie(p)]
            time.sleep(0.1)
        if tree:
            signal_all(signal.SIGKILL)
        for t in self.readers:
            t.join(timeout=5)
        for stream in (self.proc.stdout, self.proc.stderr):
            if stream is not None:
                stream.close()

    def cleanup(self) -> None:
        self.stop()
        shutil.rmtree(self.dir, ignore_errors=True)

    # -- windows --------------------------------------------------------
    def windows(self) -> list[tuple[str, str]]:
        """(id, title) of the shell's windows that the window manager manages."""
        r = subprocess.run(["wmctrl", "-lp"], capture_output=True, text=True,
                           env={**os.environ, "LC_ALL": "C.UTF-8"})
        found = []
        for line in r.stdout.splitlines():
            parts = line.split(None, 4)
            if len(parts) >= 4 and parts[2] == str(self.pid):
                found.append((parts[0], parts[4] if len(parts) == 5 else ""))
        return found

    def wait_window(self, bound: float = START_BOUND) -> tuple[str, str]:
        deadline = time.monotonic() + bound
        while time.monotonic() < deadline:
            self.check_alive()
            wins = self.windows()
            if wins:
                return wins[0]
            time.sleep(0.2)
        raise AssertionError("the shell showed no window")

    def __repr__(self) -> str:
        return f"<Shell pid={self.proc.pid if self.proc else None}>"


# ---------------------------------------------------------------------------
RECORDER = """#!{python}
# Recorder standing in for {name}: notes its arguments, answers as told.
import json, sys, time
with open({calls!r}, "a", encoding="utf-8") as f:
    f.write(json.dumps(sys.argv[1:]) + "\\n")
time.sleep({sleep!r})
sys.stdout.write({stdout!r})
sys.stderr.write({stderr!r})
sys.exit({code!r})
"""


class Recorders:
    """Small programs on PATH in place of ones whose effect a test cannot see
    (spd-say, pkexec): each call's arguments are written down."""

    def __init__(self, root: Path) -> None:
        self.bin = root / "bin"
        self.bin.mkdir(parents=True, exist_ok=True)

    def add(self, name: str, code: int = 0, stdout: str = "", stderr: str = "", sleep: float = 0) -> Path:
        path = self.bin / name
        path.write_text(RECORDER.format(python=sys.executable, name=name, calls=str(self.bin / f"{name}.calls"),
                                        sleep=sleep, stdout=stdout, stderr=stderr, code=code))
        path.chmod(0o755)
        return path

    def calls(self, name: str) -> list[list[str]]:
        try:
            with open(self.bin / f"{name}.calls", encoding="utf-8") as f:
                return [json.loads(line) for line in f if line.strip()]
        except FileNotFoundError:
            return []


# ---------------------------------------------------------------------------
class ShellTest(unittest.TestCase):
    """Fresh stand-in state per test; every shell started is ended after it."""

    settings: dict
    standin: StandIn

    @classmethod
    def setUpClass(cls) -> None:
        cls.settings = settings()
        cls.standin = StandIn()
        if not cls.standin.ping():
            raise RuntimeError(f"no stand-in at {cls.standin.base}")

    def setUp(self) -> None:
        self.standin.reset()
        self.workdir = Path(tempfile.mkdtemp(prefix="e2e."))
        self.addCleanup(shutil.rmtree, self.workdir, True)
        self.shells: list[Shell] = []

    def recorders(self) -> Recorders:
        """Recorders for this test; pass path_prepend=[r.bin] to start_shell."""
        return Recorders(self.workdir / "recorders")

    def start_shell(self, args=(), env: dict | None = None, **kw) -> Shell:
        shell = Shell(self.settings["binary"], args, env, workdir=self.workdir, **kw)
        self.shells.append(shell)
        self.addCleanup(self._end, shell)
        return shell.start()

    def _end(self, shell: Shell) -> None:
        shell.stop()
        text = shell.stderr()
        if text:
            print(f"--- standard error of {shell!r} ---\n{text}", end="" if text.endswith("\n") else "\n")

    def wait_report(self, page: str, shell: Shell | None = None, since: int = 0,
                    bound: float = REPORT_BOUND) -> dict:
        """The first report whose body has "page" equal to page."""
        deadline = time.monotonic() + bound
        while True:
            for r in self.standin.reports(since):
                body = r.get("body")
                if isinstance(body, dict) and body.get("page") == page:
                    return r
            if shell is not None:
                shell.check_alive()
            if time.monotonic() > deadline:
                raise AssertionError(f"no report from page {page!r}")
            time.sleep(0.2)

    def panel_url(self) -> str:
        return self.settings["panel_url"]



# ---------------------------------------------------------------------------
def wait_until(fn, what: str, bound: float = REPORT_BOUND, shell: "Shell | None" = None, detail=None):
    """fn's first truthy value; fails after bound seconds (with detail() told)."""
    deadline = time.monotonic() + bound
    last = None
    while True:
        last = fn()
        if last:
            return last
        if shell is not None:
            shell.check_alive()
        if time.monotonic() > deadline:
            seen = detail() if detail else last
            raise AssertionError(f"gave up waiting for {what} (last: {seen!r})")
        time.sleep(0.15)


class StepPage:
    """One document of a driver page, addressed by its channel: the test
    scripts step n at /<area>/step/<chan>/<n> on the stand-in, the page runs
    it and reports {"page": "<area>-step", "chan", "n", "result"}."""

    area = ""

    def __init__(self, test: "ShellTest", load: dict, shell: "Shell | None" = None) -> None:
        self.test = test
        self.load = load["body"]
        self.seq = load["seq"]
        self.chan = self.load["chan"]
        self.href = self.load.get("href")
        self.shell = shell
        self.n = 0

    def step(self, step: dict, bound: float = REPORT_BOUND):
        path = f"/{self.area}/step/{self.chan}/{self.n}"
        since = len(self.test.standin.reports())
        self.test.standin.script({path: {"body": step}})
        n = self.n

        def done():
            for r in self.test.standin.reports(since):
                b = r.get("body")
                if isinstance(b, dict) and b.get("page") == f"{self.area}-step" and b.get("chan") == self.chan \
                        and b.get("n") == n:
                    return b
            return None

        try:
            body = wait_until(done, f"step {n} of {self.chan}: {step}", bound, self.shell)
        finally:
            # A later document of the same channel must not run it again.
            self.test.standin.script({path: None})
        self.n += 1
        return body["result"]

    def call(self, cmd: str, args: dict | None = None, bound: float = REPORT_BOUND) -> dict:
        """{ok, value} or {ok: false, error, ...}: the command's answer."""
        return self.step({"call": cmd, "args": args or {}, "bound": int(bound * 1000)}, bound + 5)

    def js(self, body: str, bound: float = REPORT_BOUND):
        """The value of an async function body run in the page; fails on a throw."""
        result = self.step({"js": body}, bound)
        if not result.get("ok"):
            raise AssertionError(f"page script failed: {result}")
        return result.get("value")

    def post(self, step: dict) -> None:
        """Scripts a step without waiting for its report (the page may go away)."""
        self.test.standin.script({f"/{self.area}/step/{self.chan}/{self.n}": {"body": step}})
        self.n += 1

# ---------------------------------------------------------------------------
def reexec_in_test_env() -> None:
    """Outside tools/test-env.sh, run this test file again inside it."""
    if os.environ.get("VOREL_TEST_ENV") == "1":
        return
    script = os.path.abspath(sys.argv[0])
    os.execvp(str(ROOT / "tools" / "test-env.sh"),
              [str(ROOT / "tools" / "test-env.sh"), sys.executable, script, *sys.argv[1:]])


def main() -> None:
    """unittest's main, with an exit code for ctest: 77 when every test skipped."""
    reexec_in_test_env()
    os.environ.setdefault("PYTHONDONTWRITEBYTECODE", "1")
    prog = unittest.main(module="__main__", exit=False, verbosity=2)
    result = prog.result
    if not result.wasSuccessful():
        sys.exit(1)
    if result.testsRun and len(result.skipped) == result.testsRun:
        sys.exit(SKIP)
    sys.exit(0 if result.testsRun else 1)
