#!/usr/bin/env python3
"""Local HTTPS stand-in of the platform for the sign-in library tests.

Listens on 127.0.0.1 only, on a port chosen by the system, which it prints
as the first line of standard output. Replies are scripted per path by a
JSON file that is read afresh for every request:

  {"/api/x": {"status": 200, "body": "...", "headers": {"K": "V"},
              "head_delay": 0, "trickle_interval": 0, "cut_after": null}}

"interim": [{"status": 103, "headers": {"Link": "..."}, "pause": 0.3}] sends
those interim (1xx) heads before the reply's own head, each followed by its
pause in seconds (so that the client reads it on its own).

A reply with "fill": {"prefix": "[", "unit": "0,", "count": N, "suffix": "0]"}
sends that body (generated as it goes, so it may be huge), with
"chunked": true in chunked transfer coding instead of a Content-Length.

Every request is appended to the log file as one JSON line.
"""
import http.server
import json
import ssl
import sys
import threading
import time


def main():
    cert, key, script_path, log_path = sys.argv[1:5]
    log_lock = threading.Lock()

    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, *args):
            pass

        def do_POST(self):
            self.handle_request()

        def do_GET(self):
            self.handle_request()

        def handle_request(self):
            length = int(self.headers.get("Content-Length", "0") or 0)
            body = self.rfile.read(length) if length else b""
            entry = {
                "method": self.command,
                "path": self.path,
                "headers": [[k, v] for k, v in self.headers.items()],
                "body": body.decode("utf-8", "replace"),
            }
            with log_lock, open(log_path, "a", encoding="utf-8") as log:
                log.write(json.dumps(entry) + "\n")
            try:
                with open(script_path, encoding="utf-8") as f:
                    script = json.load(f)
            except (OSError, ValueError):
                script = {}
            reply = script.get(self.path.split("?")[0], {"status": 404, "body": "not found"})
            try:
                self.answer(reply)
            except (BrokenPipeError, ConnectionResetError, ssl.SSLError, OSError):
                self.close_connection = True

        def answer_fill(self, reply):
            fill = reply["fill"]
            prefix = fill.get("prefix", "").encode("utf-8")
            unit = fill.get("unit", "").encode("utf-8")
            suffix = fill.get("suffix", "").encode("utf-8")
            count = fill.get("count", 0)
            chunked = reply.get("chunked", False)
            self.send_response(reply.get("status", 200))
            self.send_header("Content-Type", "application/json")
            if chunked:
                self.send_header("Transfer-Encoding", "chunked")
            else:
                self.send_header("Content-Length", str(len(prefix) + len(unit) * count + len(suffix)))
            self.end_headers()

            def send(data):
                if not data:
                    return
                if chunked:
                    self.wfile.write(b"%x\r\n" % len(data) + data + b"\r\n")
                else:
                    self.wfile.write(data)

            send(prefix)
            per_block = max(1, 65536 // max(1, len(unit)))
            left = count
            while left > 0:
                n = min(left, per_block)
                send(unit * n)
                left -= n
            send(suffix)
            if chunked:
                self.wfile.write(b"0\r\n\r\n")
            self.wfile.flush()

        def send_interim(self, reply):
            for head in reply.get("interim", []):
                lines = ["HTTP/1.1 %d Interim" % head["status"]]
                lines += ["%s: %s" % (k, v) for k, v in head.get("headers", {}).items()]
                self.wfile.write(("\r\n".join(lines) + "\r\n\r\n").encode("latin-1"))
                self.wfile.flush()
                time.sleep(head.get("pause", 0))

        def answer(self, reply):
            time.sleep(reply.get("head_delay", 0))
            self.send_interim(reply)
            if "fill" in reply:
                self.answer_fill(reply)
                return
            payload = reply.get("body", "").encode("utf-8")
            self.send_response(reply.get("status", 200))
            for name, value in reply.get("headers", {}).items():
                self.send_header(name, value)
            if "Content-Type" not in reply.get("headers", {}):
                self.send_header("Content-Type", reply.get("content_type", "application/json"))
            self.send_header("Content-Length", str(len(payload)))
            self.end_headers()
            self.wfile.flush()
            cut = reply.get("cut_after")
            if cut is not None:
                self.wfile.write(payload[:cut])
                self.wfile.flush()
                self.close_connection = True
                return
            interval = reply.get("trickle_interval", 0)
            if interval:
                for i in range(len(payload)):
                    time.sleep(interval)
                    self.wfile.write(payload[i:i + 1])
                    self.wfile.flush()
            else:
                self.wfile.write(payload)

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
