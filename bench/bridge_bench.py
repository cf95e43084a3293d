#!/usr/bin/env python3
"""Bridge round trip and start-up of the shell beside a bare WebKitGTK window.

Runs inside tools/test-env.sh (it re-runs itself there), against the test
build: the stand-in serves tests/e2e/pages/bench_bridge.html, which times 10,000
sequential calls (a no-op command through the whole bridge for the shell, a
post to a handler that answers at once for the bare window) and reports when
its first script ran. Prints figures; asserts nothing.

    bench/bridge_bench.py [--build build-test] [--runs 5]

--flood: instead, a foreign top page (tests/e2e/pages/bench_flood.html)
floods the bridge with large calls, dropped ("forged") or refused ("acl"),
while an allowed page in another window of the same shell times its own
round trips; prints the UI process's RSS growth and those round trips.
"""

from __future__ import annotations

import argparse
import json
import os
import shutil
import statistics
import sys
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
sys.path.insert(0, str(ROOT / "tests" / "e2e"))
import harness  # noqa: E402


def tree_memory(shell: harness.Shell) -> tuple[int, int]:
    """(peak RSS of the UI process, PSS of the whole process tree), in KiB."""
    peak = 0
    with open(f"/proc/{shell.pid}/status") as f:
        for line in f:
            if line.startswith("VmHWM:"):
                peak = int(line.split()[1])
    pss = 0
    for pid in [shell.pid, *shell.descendants()]:
        try:
            with open(f"/proc/{pid}/smaps_rollup") as f:
                for line in f:
                    if line.startswith("Pss:"):
                        pss += int(line.split()[1])
        except OSError:
            pass
    return peak, pss


TICK = os.sysconf("SC_CLK_TCK")


def cpu_seconds(shell: harness.Shell) -> dict[str, float]:
    """CPU time so far of the UI process and of the web process(es), in seconds."""
    out = {"ui": 0.0, "web": 0.0}
    for pid in [shell.pid, *shell.descendants()]:
        try:
            with open(f"/proc/{pid}/stat") as f:
                stat = f.read()
        except OSError:
            continue
        name = stat[stat.index("(") + 1:stat.rindex(")")]
        fields = stat.rsplit(")", 1)[1].split()
        used = (int(fields[11]) + int(fields[12])) / TICK
        if pid == shell.pid:
            out["ui"] += used
        elif name.startswith("WebKitWebProces"):
            out["web"] += used
    return out


def page_reports(standin: harness.StandIn, shell: harness.Shell, until: str, seconds: float, tick) -> dict[str, dict]:
    """The benchmark page's first report of each name, collected until one
    named until arrives or the time is up; tick(found) runs after each look
    and gives the pause before the next."""
    deadline = time.monotonic() + seconds
    found: dict[str, dict] = {}
    while time.monotonic() < deadline and until not in found:
        for r in standin.reports():
            body = r.get("body")
            if isinstance(body, dict) and "page" in body:
                found.setdefault(body["page"], body)
        if "bench-error" in found:
            raise RuntimeError(found["bench-error"])
        pause = tick(found)
        shell.check_alive()
        time.sleep(pause)
    return found


def one_run(standin: harness.StandIn, binary: str, args: list[str], workdir: Path, done: str = "bench-bridge") -> dict:
    standin.reset()
    shell = harness.Shell(binary, args, {"VOREL_SHARED_SIGNIN": "0"}, workdir=workdir)
    started = time.time()
    shell.start()
    try:
        cpu_at_start = None

        def tick(found: dict[str, dict]) -> float:
            nonlocal cpu_at_start
            # The timed calls follow the start report at once.
            if cpu_at_start is None and "bench-start" in found:
                cpu_at_start = cpu_seconds(shell)
            return 0.01 if cpu_at_start is None else 0.1

        found = page_reports(standin, shell, done, 120, tick)
        if done not in found:
            raise RuntimeError("the benchmark page did not finish")
        peak, pss = tree_memory(shell)
        if done == "bench-upload":
            return {"mib_per_s": found[done]["mib_per_s"], "peak_rss_kib": peak}
        cpu = cpu_seconds(shell)
        calls = found["bench-bridge"]["calls"] + 500  # with the warm-up
        return {
            "startup_ms": found["bench-start"]["firstScript"] - started * 1000,
            "median_us": found["bench-bridge"]["median_us"],
            "ui_cpu_us": (cpu["ui"] - cpu_at_start["ui"]) * 1e6 / calls,
            "web_cpu_us": (cpu["web"] - cpu_at_start["web"]) * 1e6 / calls,
            "peak_rss_kib": peak,
            "pss_kib": pss,
        }
    finally:
        shell.stop()
        shutil.rmtree(shell.dir, ignore_errors=True)


def rss_kib(pid: int) -> tuple[int, int]:
    """(RSS, peak RSS) of one process, in KiB."""
    now = peak = 0
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                now = int(line.split()[1])
            elif line.startswith("VmHWM:"):
                peak = int(line.split()[1])
    return now, peak


def flood_run(standin: harness.StandIn, settings: dict, kind: str, workdir: Path, extra: str = "") -> dict:
    standin.reset()
    page = (f"https://{settings['app_host']}/pages/bench_flood.html?s=start&kind={kind}"
            f"&foreign={settings['domain']}{extra}")
    shell = harness.Shell(settings["binary"], [page], {"VOREL_SHARED_SIGNIN": "0"}, workdir=workdir)
    shell.start()
    try:
        before = None

        def tick(found: dict[str, dict]) -> float:
            nonlocal before
            if before is None and "bench-flood-begin" in found:
                before = rss_kib(shell.pid)[0]
            return 0.02

        found = page_reports(standin, shell, "bench-flood-timer", 180, tick)
        if "bench-flood-timer" not in found or "bench-flood-end" not in found or before is None:
            raise RuntimeError(f"the flood did not finish: {sorted(found)}")
        peak = rss_kib(shell.pid)[1]
        begin, end = found["bench-flood-begin"]["at"], found["bench-flood-end"]["at"]
        samples = found["bench-flood-timer"]["samples"]
        during = [ms for at, ms in samples if begin <= at <= end + 2000]
        return {"growth_mb": (peak - before) * 1024 / 1e6, "max_ms": max(during) if during else float("nan"),
                "median_ms": statistics.median(during) if during else float("nan"), "trips": len(during),
                "flood_s": (end - begin) / 1000, "alive": shell.alive(),
                "answers": found["bench-flood-end"].get("answers"),
                "lines": [l for l in shell.stderr().splitlines() if l.startswith("bridge: ")]}
    finally:
        shell.stop()
        shutil.rmtree(shell.dir, ignore_errors=True)


def flood(opts, settings: dict, standin: harness.StandIn, workdir: Path) -> None:
    print(f"{'flood (per run)':24} {'RSS growth MB':>14} {'max trip ms':>12} {'median ms':>10} {'trips':>6} "
          f"{'flood s':>8} alive")
    for kind in opts.kinds:
        for _ in range(opts.runs):
            r = flood_run(standin, settings, kind, workdir, opts.flood_query)
            print(f"{kind:24} {r['growth_mb']:14.1f} {r['max_ms']:12.1f} {r['median_ms']:10.1f} {r['trips']:6d} "
                  f"{r['flood_s']:8.2f} {r['alive']}")
            if opts.verbose:
                print("  " + "\n  ".join(r["lines"]))
            if kind == "acl" and r["answers"] != ["Command vorel_mirvok_install not allowed by ACL"] * 8:
                print(f"  unexpected answers: {str(r['answers'])[:200]}")


def main() -> None:
    harness.reexec_in_test_env()
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default=str(ROOT / "build-test"))
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--upload", type=int, nargs="*", default=[],
                    help="also time uploads of these many MiB in 2 MiB chunks (e.g. 64 256)")
    ap.add_argument("--flood", action="store_true",
                    help="time another window's round trips while a foreign page floods the bridge")
    ap.add_argument("--kinds", nargs="*", default=["forged", "acl"], help="with --flood: which floods")
    ap.add_argument("--flood-query", default="",
                    help='with --flood: more of the flood page\'s query, e.g. "&count=2&apart=1500&mib=20"')
    ap.add_argument("--verbose", action="store_true", help="with --flood: the shell's refusal lines")
    opts = ap.parse_args()
    settings = harness.settings() if os.environ.get("VOREL_E2E_SETTINGS") else json.loads(
        (Path(opts.build) / "tests" / "e2e" / "e2e-settings.json").read_text())
    standin = harness.StandIn()
    if opts.flood:
        flood(opts, settings, standin, Path(os.environ.get("TMPDIR", "/tmp")))
        return
    page = f"https://{settings['app_host']}/pages/bench_bridge.html"
    workdir = Path(os.environ.get("TMPDIR", "/tmp"))
    bare_binary = str(Path(opts.build) / "bench" / "bench_minimal_window")
    bare_args = [settings["trusted_cert"], settings["app_host"]]
    # The bare window with each transport: the message handler, the hop
    # through a script world (as the shell's calls travel), a POST to a scheme.
    programs = {
        "shell": (settings["binary"], [page]),
        "bare": (bare_binary, [page, *bare_args]),
        "bare+hop": (bare_binary, [page + "?hop=1", *bare_args]),
    }
    results: dict[str, list[dict]] = {name: [] for name in programs}
    for _ in range(opts.runs):
        for name, (binary, args) in programs.items():  # interleaved, so drift hits all
            results[name].append(one_run(standin, binary, args, workdir))
    med = {name: {k: statistics.median(r[k] for r in runs) for k in runs[0]} for name, runs in results.items()}
    print(f"{'figure (median of %d runs)' % opts.runs:34} {'shell':>10} {'bare':>10} {'ratio':>7}")
    for key, label in (("median_us", "bridge round trip, µs"), ("startup_ms", "exec to first page script, ms"),
                       ("peak_rss_kib", "peak RSS of UI process, KiB"), ("pss_kib", "PSS of process tree, KiB")):
        s, b = med["shell"][key], med["bare"][key]
        print(f"{label:34} {s:10.1f} {b:10.1f} {s / b if b else float('nan'):7.2f}")
    # Where a round trip's time goes: the bare handler, the hop through the
    # shared document and a script world, and the rest (page API, key and
    # header reading, access test, dispatcher, reply envelope).
    bare, hopped, shell = (med[n]["median_us"] for n in ("bare", "bare+hop", "shell"))
    print(f"{'  of which bare handler, µs':34} {bare:10.1f}")
    print(f"{'  of which world hop, µs':34} {hopped - bare:10.1f}")
    print(f"{'  of which the shell, µs':34} {shell - hopped:10.1f}")
    # CPU time per call is steadier than latency on a loaded or virtual machine.
    for name in programs:
        print(f"{'  CPU per call of ' + name + ', µs':34} {'UI %.1f  web %.1f' % (med[name]['ui_cpu_us'], med[name]['web_cpu_us']):>21}")
    # The machine's latency drifts between runs: each run's own ratio, from
    # programs run one after the other, shows how far the figure moves.
    pairs = sorted(s["median_us"] / b["median_us"] for s, b in zip(results["shell"], results["bare"]))
    print(f"{'round trip ratio per run':34} {'min %.2f  median %.2f  max %.2f' % (pairs[0], statistics.median(pairs), pairs[-1]):>29}")

    uploads = {"shell": programs["shell"], "bare": programs["bare"], "bare+hop": programs["bare+hop"],
               "bare POST": (bare_binary, [page + "?fetch=1", *bare_args])}
    for mib in opts.upload:
        runs: dict[str, list[dict]] = {name: [] for name in uploads}
        for _ in range(opts.runs):
            for name, (binary, args) in uploads.items():  # interleaved, as above
                joined = args[0] + ("&" if "?" in args[0] else "?") + f"upload={mib}"
                runs[name].append(one_run(standin, binary, [joined, *args[1:]], workdir, "bench-upload"))
        up = {name: {k: statistics.median(r[k] for r in rs) for k in rs[0]} for name, rs in runs.items()}
        for key, label in (("mib_per_s", f"upload of {mib} MiB, MiB/s"), ("peak_rss_kib", f"peak RSS after {mib} MiB, KiB")):
            s = up["shell"][key]
            for base in ("bare", "bare+hop", "bare POST"):
                b = up[base][key]
                print(f"{label + ' vs ' + base:34} {s:10.1f} {b:10.1f} {s / b if b else float('nan'):7.2f}")
        pairs = sorted(s["mib_per_s"] / b["mib_per_s"] for s, b in zip(runs["shell"], runs["bare POST"]))
        print(f"{'upload ratio to bare POST per run':34} {'min %.2f  median %.2f  max %.2f' % (pairs[0], statistics.median(pairs), pairs[-1]):>29}")


if __name__ == "__main__":
    main()
