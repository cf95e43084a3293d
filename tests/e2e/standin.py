#!/usr/bin/env python3
"""Local HTTPS stand-in of the platform's app host, for tests and the dev run.

Serves the panel page and other test pages, answers the sign-in endpoints
with replies that a test scripts through a control API, collects reports
posted by test pages and keeps a log of the requests it saw.

Control API (all JSON):
  GET  /__control/ping                 -> {"ok": true}
  POST /__control/reset                -> forget scripts, reports and requests
  POST /__control/script {path: reply | [reply, ...] | null}
       a list is used one reply per request, the last one then stays;
       null removes the script of that path. A reply is an object:
         status       HTTP status (200)
         body         text as is, any other JSON value as compact JSON
         page         a file of the pages folder, served as the body
         content_type Content-Type (text/html for pages, else
                      application/json for JSON bodies, text/plain for text)
         headers      extra headers {name: value}
         delay        seconds to wait before the reply head
         hold         a name: wait before the reply until the test
                      releases that name (or resets), at most 120 s
         body_delay   seconds to wait between the head and the body
         close        true: close the connection without answering
         stream       {"bytes": N, "piece": P, "delay": s}: N bytes of the
                      pattern i % 251, sent in pieces of P bytes (64 KiB)
                      with s seconds between them, chunked and without
                      Content-Length
  POST /__control/release {"name": N}  -> lets the replies held on N go
  POST /__control/shutdown
  POST /__report     any body; kept with the sender's origin and path
  GET  /__reports[?since=N]    -> {"reports": [...], "next": N}
  GET  /__requests[?since=N]   -> {"requests": [...], "next": N}

Listens on loopback only. Standard library only.
"""

from __future__ import annotations

import argparse
import http.server
import json
import os
import re
import signal
import socket
import socketserver
import ssl
import sys
import threading
import time
import urllib.parse
from pathlib import Path

HERE = Path(__file__).resolve().parent
PANEL_PATH = "/app/orchid-desk-line"
STORE_PATH = "/app/mirvok-desktop"  # the app-store page, served by a test page
SIGNIN_POSTS = ("/api/auth/refresh", "/api/auth/logout", "/api/sso/ticket", "/api/sso/client-session")
SESSION_PATH = "/api/sso/session"
PAGE_NAME = re.compile(r"^[A-Za-z0-9_-][A-Za-z0-9._-]*$")
MAX_BODY = 64 * 1024 * 1024


class State:
    """Everything the control API changes; shared by all connections."""

    def __init__(self) -> None:
        self.lock = threading.Lock()
        self.scripts: dict[str, list[dict]] = {}
        self.reports: list[dict] = []
        self.requests: list[dict] = []
        self.holds: dict[str, threading.Event] = {}

    def reset(self) -> None:
        with self.lock:
            self.scripts.clear()
            self.reports.clear()
            self.requests.clear()
            for held in self.holds.values():
                held.set()
            self.holds.clear()

    def hold(self, name: str) -> threading.Event:
        with self.lock:
            return self.holds.setdefault(name, threading.Event())

    def release(self, name: str) -> None:
        self.hold(name).set()

    def set_scripts(self, table: dict) -> None:
        with self.lock:
            for path, replies in table.items():
                if replies is None:
                    self.scripts.pop(path, None)
                    continue
                if isinstance(replies, dict):
                    replies = [replies]
                if not isinstance(replies, list) or not replies or not all(isinstance(r, dict) for r in replies):
                    raise ValueError(f"script for {path}: a reply object or a non-empty list of them")
                self.scripts[path] = list(replies)

    def next_reply(self, path: str) -> dict | None:
        with self.lock:
            queue = self.scripts.get(path)
            if not queue:
                return None
            return queue.pop(0) if len(queue) > 1 else queue[0]

    def add(self, kind: str, entry: dict) -> None:
        with self.lock:
            items = self.reports if kind == "reports" else self.requests
            entry["seq"] = len(items)
            items.append(entry)

    def since(self, kind: str, since: int) -> tuple[list[dict], int]:
        with self.lock:
            items = self.reports if kind == "reports" else self.requests
            return list(items[since:]), len(items)


def decode_body(raw: bytes):
    text = raw.decode("utf-8", "replace")
    try:
        return text, json.loads(text)
    except ValueError:
        return text, None


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"  # keep-alive, and 100-continue answered
    server_version = "vorel-standin"
    sys_version = ""
    timeout = 30  # idle keep-alive connections end on their own

    # -- plumbing -------------------------------------------------------
    @property
    def state(self) -> State:
        return self.server.state  # type: ignore[attr-defined]

    def log_message(self, fmt, *args) -> None:
        if not self.server.quiet:  # type: ignore[attr-defined]
            sys.stderr.write("standin: %s\n" % (fmt % args))

    def log_request(self, code="-", size="-") -> None:
        # Tickets in hand-off addresses stay out of the log.
        path = re.sub(r"(ticket=)[^&]*", r"\1…", getattr(self, "path", "") or "")
        headers = getattr(self, "headers", None)
        host = headers.get("Host", "-") if headers else "-"
        self.log_message("%s %s %s %s", host, getattr(self, "command", None) or "-", path, code)

    def read_body(self) -> bytes:
        if self.headers.get("Transfer-Encoding", "").lower() == "chunked":
            chunks = []
            total = 0
            while True:
                size = int(self.rfile.readline().split(b";")[0].strip() or b"0", 16)
                if size == 0:
                    while self.rfile.readline() not in (b"\r\n", b"\n", b""):
                        pass
                    break
                total += size
                if total > MAX_BODY:
                    raise ValueError("body too large")
                chunks.append(self.rfile.read(size))
                self.rfile.readline()
            return b"".join(chunks)
        length = int(self.headers.get("Content-Length") or 0)
        if length > MAX_BODY:
            raise ValueError("body too large")
        return self.rfile.read(length) if length > 0 else b""

    def send(self, status: int, body: bytes = b"", content_type: str | None = None,
             headers: dict | None = None, body_delay: float = 0) -> None:
        self.send_response(status)
        if content_type:
            self.send_header("Content-Type", content_type)
        for name, value in (headers or {}).items():
            self.send_header(str(name), str(value))
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Cache-Control", "no-store")
        self.end_headers()
        self.wfile.flush()
        if body_delay:
            time.sleep(body_delay)
        if body and self.command != "HEAD":
            self.wfile.write(body)

    def send_json(self, status: int, value, headers: dict | None = None) -> None:
        self.send(status, json.dumps(value, separators=(",", ":")).encode(), "application/json", headers)

    def cors(self) -> dict:
        return {
            "Access-Control-Allow-Origin": self.headers.get("Origin") or "*",
            "Access-Control-Allow-Methods": "GET, POST, OPTIONS",
            "Access-Control-Allow-Headers": "Content-Type",
        }

    # -- methods --------------------------------------------------------
    def do_GET(self) -> None:
        self.route()

    def do_HEAD(self) -> None:
        self.route()

    def do_POST(self) -> None:
        self.route()

    def do_PUT(self) -> None:
        self.route()

    def do_DELETE(self) -> None:
        self.route()

    def do_OPTIONS(self) -> None:
        url = urllib.parse.urlsplit(self.path)
        if url.path == "/__report":
            self.read_body()
            self.send(204, headers=self.cors())
        else:
            self.route()

    def route(self) -> None:
        try:
            body = self.read_body()
        except ValueError as e:
            self.send(400, str(e).encode(), "text/plain")
            self.close_connection = True
            return
        url = urllib.parse.urlsplit(self.path)
        path = url.path
        query = urllib.parse.parse_qs(url.query, keep_blank_values=True)
        if path.startswith("/__control/"):
            self.control(path[len("/__control/"):], body)
        elif path == "/__report" and self.command == "POST":
            text, value = decode_body(body)
            self.state.add("reports", {
                "origin": self.headers.get("Origin"),
                "referer": self.headers.get("Referer"),
                "host": self.headers.get("Host"),
                "body": value if value is not None else text,
                "time": time.time(),
            })
            self.send(204, headers=self.cors())
        elif path in ("/__reports", "/__requests") and self.command == "GET":
            since = int((query.get("since") or ["0"])[0] or 0)
            kind = path[3:]
            items, nxt = self.state.since(kind, since)
            self.send_json(200, {kind: items, "next": nxt})
        else:
            self.serve(url, query, body)

    def control(self, what: str, body: bytes) -> None:
        try:
            value = json.loads(body) if body.strip() else None
            if what == "ping":
                self.send_json(200, {"ok": True, "pid": os.getpid()})
            elif what == "reset" and self.command == "POST":
                self.state.reset()
                self.send_json(200, {"ok": True})
            elif what == "script" and self.command == "POST":
                if not isinstance(value, dict):
                    raise ValueError("script: an object of path to reply")
                self.state.set_scripts(value)
                self.send_json(200, {"ok": True})
            elif what == "release" and self.command == "POST":
                if not isinstance(value, dict) or not isinstance(value.get("name"), str):
                    raise ValueError("release: {\"name\": text}")
                self.state.release(value["name"])
                self.send_json(200, {"ok": True})
            elif what == "shutdown" and self.command == "POST":
                self.send_json(200, {"ok": True})
                self.server.stop_all()  # type: ignore[attr-defined]
            else:
                self.send_json(404, {"error": f"no control {what}"})
        except ValueError as e:
            self.send_json(400, {"error": str(e)})

    def serve(self, url, query, body: bytes) -> None:
        text, value = decode_body(body)
        self.state.add("requests", {
            "method": self.command,
            "host": self.headers.get("Host"),
            "path": url.path,
            "query": url.query,
            "headers": {k: v for k, v in self.headers.items()},
            "body": text,
            "json": value,
            "time": time.time(),
        })
        reply = self.state.next_reply(url.path)
        if reply is not None:
            self.scripted(reply)
        elif url.path == PANEL_PATH and self.command in ("GET", "HEAD"):
            self.page("panel.html")
        elif (url.path == STORE_PATH or url.path.startswith(STORE_PATH + "/")) and self.command in ("GET", "HEAD"):
            self.page("installer_mirvok.html")
        elif url.path.startswith("/pages/") and self.command in ("GET", "HEAD"):
            self.page(url.path[len("/pages/"):])
        elif url.path == SESSION_PATH and self.command in ("GET", "HEAD"):
            self.session_handoff(query)
        elif url.path in SIGNIN_POSTS:
            self.send_json(503, {"error": "not scripted"})
        else:
            self.send(404, b"not found\n", "text/plain")

    def page(self, name: str, status: int = 200, headers: dict | None = None,
             content_type: str | None = None, body_delay: float = 0) -> None:
        pages: Path = self.server.pages  # type: ignore[attr-defined]
        if not PAGE_NAME.match(name) or not (pages / name).is_file():
            self.send(404, b"no such page\n", "text/plain")
            return
        data = (pages / name).read_bytes()
        if content_type is None:
            content_type = {
                ".html": "text/html; charset=utf-8",
                ".js": "text/javascript; charset=utf-8",
                ".json": "application/json",
                ".css": "text/css; charset=utf-8",
            }.get((pages / name).suffix, "application/octet-stream")
        self.send(status, data, content_type, headers, body_delay)

    def session_handoff(self, query) -> None:
        # The platform signs the page in and goes on to the next path; only a
        # path on this host is followed.
        ticket = (query.get("ticket") or [""])[0]
        nxt = (query.get("next") or [""])[0]
        if not ticket or not nxt.startswith("/") or nxt.startswith("//") or nxt.startswith("/\\"):
            self.send_json(400, {"error": "bad hand-off"})
            return
        self.send(302, b"", None, {
            "Location": nxt,
            "Set-Cookie": "vorel_session=handed-off; Path=/; Secure; HttpOnly; SameSite=Lax",
        })

    def scripted(self, reply: dict) -> None:
        delay = float(reply.get("delay") or 0)
        if delay:
            time.sleep(delay)
        if isinstance(reply.get("hold"), str):
            self.state.hold(reply["hold"]).wait(120)
        if reply.get("close"):
            self.close_connection = True
            try:
                self.connection.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
            return
        status = int(reply.get("status", 200))
        headers = reply.get("headers") or {}
        body_delay = float(reply.get("body_delay") or 0)
        if "stream" in reply:
            self.stream(status, headers, reply["stream"])
            return
        if "page" in reply:
            self.page(str(reply["page"]), status, headers, reply.get("content_type"), body_delay)
            return
        body = reply.get("body", "")
        if isinstance(body, str):
            data, ctype = body.encode(), "text/plain; charset=utf-8"
        else:
            data, ctype = json.dumps(body, separators=(",", ":")).encode(), "application/json"
        self.send(status, data, reply.get("content_type", ctype), headers, body_delay)


    def stream(self, status: int, headers: dict, plan: dict) -> None:
        size, piece = int(plan.get("bytes", 0)), max(1, int(plan.get("piece", 65536)))
        delay = float(plan.get("delay") or 0)
        pattern = bytes(range(251)) * (piece // 251 + 2)
        self.send_response(status)
        self.send_header("Content-Type", "application/octet-stream")
        for name, value in headers.items():
            self.send_header(str(name), str(value))
        self.send_header("Transfer-Encoding", "chunked")
        self.send_header("Cache-Control", "no-store")
        self.end_headers()
        sent = 0
        while sent < size and self.command != "HEAD":
            n = min(piece, size - sent)
            at = sent % 251
            self.wfile.write(b"%x\r\n" % n + pattern[at:at + n] + b"\r\n")
            self.wfile.flush()
            sent += n
            if delay and sent < size:
                time.sleep(delay)
        self.wfile.write(b"0\r\n\r\n")


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def __init__(self, addr, family, tls: ssl.SSLContext, group) -> None:
        self.address_family = family
        self.tls = tls
        self.group = group
        self.state = group.state
        self.pages = group.pages
        self.quiet = group.quiet
        super().__init__(addr, Handler, bind_and_activate=False)
        if family == socket.AF_INET6:
            self.socket.setsockopt(socket.IPPROTO_IPV6, socket.IPV6_V6ONLY, 1)
        self.server_bind()
        self.server_activate()

    def server_bind(self) -> None:
        # HTTPServer.server_bind looks the name up, which needs DNS; skip that.
        socketserver.TCPServer.server_bind(self)
        self.server_name, self.server_port = self.server_address[:2]

    def finish_request(self, request, client_address) -> None:
        # The TLS handshake runs here, on the connection's own thread.
        request.settimeout(Handler.timeout)
        try:
            conn = self.tls.wrap_socket(request, server_side=True)
        except (ssl.SSLError, OSError):
            return
        try:
            super().finish_request(conn, client_address)
        finally:
            try:
                conn.close()
            except OSError:
                pass

    def handle_error(self, request, client_address) -> None:
        exc = sys.exc_info()[1]
        if isinstance(exc, (ConnectionError, ssl.SSLError, TimeoutError, socket.timeout)):
            return
        super().handle_error(request, client_address)

    def stop_all(self) -> None:
        self.group.stop()


class Group:
    """The servers of one stand-in (IPv4 and IPv6 loopback) and their state."""

    def __init__(self, pages: Path, quiet: bool) -> None:
        self.state = State()
        self.pages = pages
        self.quiet = quiet
        self.servers: list[Server] = []
        self.stopped = threading.Event()

    def stop(self) -> None:
        if self.stopped.is_set():
            return
        self.stopped.set()
        for s in self.servers:
            threading.Thread(target=s.shutdown, daemon=True).start()


def tls_context(cert: str, key: str) -> ssl.SSLContext:
    ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    ctx.minimum_version = ssl.TLSVersion.TLSv1_2
    ctx.load_cert_chain(cert, key)
    ctx.set_alpn_protocols(["http/1.1"])
    return ctx


def drop_root() -> None:
    """Started through sudo for port 443: once bound, go on as the user."""
    uid, gid = os.environ.get("SUDO_UID"), os.environ.get("SUDO_GID")
    if os.geteuid() != 0 or not uid or not gid or int(uid) == 0:
        return
    os.setgroups([])
    os.setgid(int(gid))
    os.setuid(int(uid))


def watch_pid(pid: int, group: Group) -> None:
    while not group.stopped.wait(0.5):
        try:
            os.kill(pid, 0)
        except ProcessLookupError:
            group.stop()
        except PermissionError:
            pass


def main(argv: list[str]) -> int:
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--cert", required=True)
    ap.add_argument("--key", required=True)
    ap.add_argument("--port", type=int, default=443)
    ap.add_argument("--pages", default=str(HERE / "pages"))
    ap.add_argument("--ipv6", choices=("auto", "on", "off"), default="auto",
                    help="also listen on [::1] (auto: when it can be bound)")
    ap.add_argument("--ready-file", help="written once every socket listens")
    ap.add_argument("--exit-with", type=int, help="stop when this process ends")
    ap.add_argument("--quiet", action="store_true", help="no access log")
    args = ap.parse_args(argv)

    tls = tls_context(args.cert, args.key)
    group = Group(Path(args.pages).resolve(), args.quiet)
    try:
        group.servers.append(Server(("127.0.0.1", args.port), socket.AF_INET, tls, group))
    except OSError as e:
        sys.stderr.write(f"standin: cannot listen on 127.0.0.1:{args.port}: {e.strerror}\n")
        return 1
    if args.ipv6 != "off":
        try:
            group.servers.append(Server(("::1", args.port, 0, 0), socket.AF_INET6, tls, group))
        except OSError as e:
            if args.ipv6 == "on":
                raise
            sys.stderr.write(f"standin: no IPv6 loopback ({e}); IPv4 only\n")

    drop_root()
    for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        signal.signal(sig, lambda *_: group.stop())
    threads = [threading.Thread(target=s.serve_forever, kwargs={"poll_interval": 0.2}, daemon=True)
               for s in group.servers]
    for t in threads:
        t.start()
    if args.exit_with:
        threading.Thread(target=watch_pid, args=(args.exit_with, group), daemon=True).start()
    where = ", ".join("[%s]:%d" % s.server_address[:2] if s.address_family == socket.AF_INET6
                      else "%s:%d" % s.server_address[:2] for s in group.servers)
    if args.ready_file:
        tmp = args.ready_file + ".tmp"
        with open(tmp, "w") as f:
            f.write(json.dumps({"pid": os.getpid(), "listen": where}) + "\n")
        os.replace(tmp, args.ready_file)
    sys.stderr.write(f"standin: listening on {where}\n")
    sys.stderr.flush()
    while not group.stopped.wait(0.5):
        pass
    for t in threads:
        t.join(timeout=5)
    for s in group.servers:
        s.server_close()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
