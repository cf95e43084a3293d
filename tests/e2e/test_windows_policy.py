#!/usr/bin/env python3
"""The main webview's permission policy through real page requests.

The test build captures from WebKit's mock camera and microphone (the build
setting VOREL_MOCK_CAPTURE_DEVICES, turned on with media capture), so camera
and microphone requests reach the policy: granted, they give a stream;
denied, NotAllowedError. This machine has no position provider: a granted
position request ends in a position error and a denied one in a permission
error. Device labels before any stream show whether the page was given the
devices' details, a request of another kind, which the policy refuses."""

from __future__ import annotations

import json
import socket
import subprocess
import threading

import harness
from test_windows import WindowsTest, driver_url, frame_rect, wait_until

# Every request a page can make, each settled with the name of its outcome.
ASK = """
const bound = (p) => Promise.race([p, new Promise((r) => setTimeout(() => r("no answer"), 15000))]);
const geo = () => new Promise((resolve) => {
  navigator.geolocation.getCurrentPosition(
    () => resolve("position"),
    (e) => resolve({1: "PERMISSION_DENIED", 2: "POSITION_UNAVAILABLE", 3: "TIMEOUT"}[e.code] || String(e.code)),
    {timeout: 10000});
});
const media = (c) => navigator.mediaDevices.getUserMedia(c).then(
  (s) => { s.getTracks().forEach((t) => t.stop()); return "stream"; },
  (e) => e.name);
// Before any stream: device labels show only when the page was granted them.
const devices = (await navigator.mediaDevices.enumerateDevices()).map((d) => d.kind + (d.label ? ":labelled" : ""));
return {
  devices: devices,
  rtc: typeof RTCPeerConnection,
  geolocation: await bound(geo()),
  camera: await bound(media({video: true})),
  microphone: await bound(media({audio: true})),
  notification: await bound(Notification.requestPermission()),
  secure: window.isSecureContext,
  mediaDevices: typeof navigator.mediaDevices
};
"""

# Requests that WebKit makes only after a user gesture: the next click on
# the page asks for notifications, pointer lock and the clipboard.
ON_CLICK = """
window.__gesture = {};
document.addEventListener("click", () => {
  const g = window.__gesture;
  Notification.requestPermission().then((v) => { g.notification = v; }, (e) => { g.notification = e.name; });
  document.addEventListener("pointerlockchange", () => {
    g.lock = document.pointerLockElement ? "locked" : "unlocked";
    document.exitPointerLock();
  }, {once: true});
  document.addEventListener("pointerlockerror", () => { g.lock = "error"; }, {once: true});
  document.body.requestPointerLock();
  navigator.clipboard.readText().then(() => { g.clipboard = "read"; }, (e) => { g.clipboard = e.name; });
}, {once: true});
return true;
"""

# Without capture devices a media request ends before any policy is asked.
NO_DEVICE = ("OverconstrainedError", "NotFoundError")
UNLABELLED = ["audioinput", "videoinput"]


class PortForward:
    """A second port on loopback that passes every byte to the stand-in's
    port: the same pages and TLS, under an origin with another port."""

    def __init__(self, target: tuple[str, int]) -> None:
        self.target = target
        self.server = socket.create_server(("127.0.0.1", 0))
        self.port = self.server.getsockname()[1]
        threading.Thread(target=self._accept, daemon=True).start()

    def _accept(self) -> None:
        while True:
            try:
                client, _ = self.server.accept()
            except OSError:
                return
            try:
                upstream = socket.create_connection(self.target, timeout=10)
            except OSError:
                client.close()
                continue
            for a, b in ((client, upstream), (upstream, client)):
                threading.Thread(target=self._pipe, args=(a, b), daemon=True).start()

    @staticmethod
    def _pipe(src: socket.socket, dst: socket.socket) -> None:
        try:
            while data := src.recv(65536):
                dst.sendall(data)
        except OSError:
            pass
        finally:
            for s in (src, dst):
                try:
                    s.shutdown(socket.SHUT_RDWR)
                except OSError:
                    pass

    def close(self) -> None:
        self.server.close()


class PermissionPolicy(WindowsTest):
    def ask(self, page) -> dict:
        got = page.js(ASK)
        self.assertIs(got.pop("secure"), True)
        self.assertEqual(got.pop("mediaDevices"), "object")
        return got

    def after_click(self, page, shell) -> dict:
        """What the page's requests made on a real click came to."""
        self.assertIs(page.js(ON_CLICK), True)
        win = self.wait_window_titled(shell, self.settings["panel_name_en"])
        x, y, w, h = wait_until(lambda: frame_rect(win), "the window's place")
        subprocess.run(["xdotool", "mousemove", "--sync", str(x + w // 2), str(y + h // 2), "click", "1"],
                       check=True, timeout=20, capture_output=True)
        return wait_until(lambda: (lambda g: g if len(g) == 3 else None)(page.js("return window.__gesture;")),
                          "the answers to the requests made on a click", shell=shell)

    def goto(self, page, shell, chan: str, url: str):
        since = self.report_count()
        page.js(f"location.href = {json.dumps(url)};")
        return self.wait_page(chan=chan, since=since, shell=shell)

    def test_requests_by_host_of_the_shown_page(self):
        self.assertEqual(self.settings["mock_capture_devices"], "ON", "the test build captures from mock devices")
        shell, page = self.start_driver("perm1")

        # On the start address's host: position and media are granted (the
        # position then fails for want of a provider), notifications are not,
        # and neither are the devices' details.
        # Kinds other than position and media are refused on the start host.
        self.assertEqual(self.after_click(page, shell),
                         {"notification": "denied", "lock": "error", "clipboard": "NotAllowedError"})
        own = self.ask(page)
        self.assertEqual(own["devices"], UNLABELLED, own)
        self.assertEqual((own["camera"], own["microphone"]), ("stream", "stream"), own)
        self.assertEqual(own["notification"], "denied")
        self.assertIn(own["geolocation"], ("POSITION_UNAVAILABLE", "TIMEOUT", "position"), own)

        # Other hosts shown in the same webview: everything denied. The
        # parent domain and the second product host are other hosts.
        for host in (self.settings["second_host"], self.settings["domain"]):
            with self.subTest(host=host):
                chan = "perm-" + host.split(".")[0]
                page = self.goto(page, shell, chan, driver_url(self, chan, host=host))
                got = self.ask(page)
                self.assertEqual(got["devices"], UNLABELLED, got)
                self.assertEqual((got["geolocation"], got["notification"]), ("PERMISSION_DENIED", "denied"), got)
                self.assertEqual((got["camera"], got["microphone"]), ("NotAllowedError", "NotAllowedError"), got)

        # The start host on another port: only the host counts, so granted.
        standin = self.standin.base.split("://", 1)[1]
        forward = PortForward((standin.rsplit(":", 1)[0].strip("[]"), int(standin.rsplit(":", 1)[1])))
        self.addCleanup(forward.close)
        port_url = driver_url(self, "perm-port").replace(self.settings["app_host"],
                                                         f"{self.settings['app_host']}:{forward.port}", 1)
        page = self.goto(page, shell, "perm-port", port_url)
        self.assertEqual(page.href, port_url)
        ported = self.ask(page)
        self.assertEqual((ported["camera"], ported["microphone"]), ("stream", "stream"), ported)
        self.assertNotEqual(ported["geolocation"], "PERMISSION_DENIED", ported)

        # Back on the start host the requests are granted again: each is
        # judged by the address shown when it comes.
        back = self.goto(page, shell, "perm2", driver_url(self, "perm2"))
        again = self.ask(back)
        self.assertNotEqual(again["geolocation"], "PERMISSION_DENIED", again)
        self.assertEqual(again["camera"], "stream", again)

        # A frame of another host inside a page of the start host: its
        # request is judged by the page's address, so it is granted too.
        result = back.js("""
const f = document.createElement("iframe");
f.allow = "geolocation *";
f.src = %s;
document.body.appendChild(f);
const t0 = Date.now();
while (Date.now() - t0 < 30000 && !window.__seen.some((m) => m.data && m.data.geo)) {
  await new Promise((r) => setTimeout(r, 100));
}
const m = window.__seen.find((m) => m.data && m.data.geo);
return m ? m.data.geo : "no answer";
""" % json.dumps(f"https://{self.settings['second_host']}/pages/windows_geo_frame.html"))
        self.assertNotIn(result, ("PERMISSION_DENIED", "no answer"))

    def test_extra_windows_have_no_policy(self):
        shell, page = self.start_driver("perm3")
        since = self.report_count()
        self.assertEqual(page.call("vorel_open_window", {"url": driver_url(self, "perm-extra"),
                                                         "label": "vorel-battle-perm"}),
                         {"ok": True, "value": None})
        extra = self.wait_page(chan="perm-extra", since=since, shell=shell)
        # Without the handler WebKit denies on its own; media capture is not
        # turned on there, so it has no capture devices either.
        got = extra.js(ASK)
        self.assertEqual(got["geolocation"], "PERMISSION_DENIED", got)
        self.assertEqual(got["notification"], "denied", got)
        self.assertEqual(got["devices"], [], got)
        for kind in ("camera", "microphone"):
            self.assertIn(got[kind], NO_DEVICE, got)


if __name__ == "__main__":
    harness.main()
