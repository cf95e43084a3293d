#!/usr/bin/env python3
"""The main webview's permission policy through real page requests.

This machine has no position provider and no capture devices: a granted
position request ends in a position error and a denied one in a permission
error, which is what the pages see. WebKit turns down a camera or
microphone request when it finds no device, before any permission request
is made, so media requests only show that they settle without a stream."""

from __future__ import annotations

import json

import harness
from test_windows import WindowsTest, driver_url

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
return {
  geolocation: await bound(geo()),
  camera: await bound(media({video: true})),
  microphone: await bound(media({audio: true})),
  notification: await bound(Notification.requestPermission()),
  secure: window.isSecureContext,
  mediaDevices: typeof navigator.mediaDevices
};
"""

# Without devices the media requests end before the policy is asked.
NO_DEVICE = ("OverconstrainedError", "NotFoundError")


class PermissionPolicy(WindowsTest):
    def ask(self, page) -> dict:
        got = page.js(ASK)
        self.assertIs(got.pop("secure"), True)
        self.assertEqual(got.pop("mediaDevices"), "object")
        return got

    def test_requests_by_host_of_the_shown_page(self):
        shell, page = self.start_driver("perm1")

        # On the start address's host: position and media are granted (and
        # then fail for want of a provider or a device), notifications not.
        own = self.ask(page)
        self.assertEqual(own["notification"], "denied")
        self.assertNotEqual(own["geolocation"], "PERMISSION_DENIED", own)
        self.assertIn(own["geolocation"], ("POSITION_UNAVAILABLE", "TIMEOUT", "position"), own)
        for kind in ("camera", "microphone"):
            self.assertIn(own[kind], NO_DEVICE, own)

        # Other hosts shown in the same webview: everything denied. The
        # parent domain and the second product host are other hosts.
        for host in (self.settings["second_host"], self.settings["domain"]):
            with self.subTest(host=host):
                since = self.report_count()
                chan = "perm-" + host.split(".")[0]
                page.js(f"location.href = {json.dumps(driver_url(self, chan, host=host))};")
                page = self.wait_page(chan=chan, since=since, shell=shell)
                got = self.ask(page)
                self.assertEqual((got["geolocation"], got["notification"]), ("PERMISSION_DENIED", "denied"), got)
                for kind in ("camera", "microphone"):
                    self.assertIn(got[kind], NO_DEVICE + ("NotAllowedError",), got)

        # Back on the start host the requests are granted again: each is
        # judged by the address shown when it comes.
        since = self.report_count()
        page.js(f"location.href = {json.dumps(driver_url(self, 'perm2'))};")
        back = self.wait_page(chan="perm2", since=since, shell=shell)
        again = self.ask(back)
        self.assertNotEqual(again["geolocation"], "PERMISSION_DENIED", again)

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
        # Without the handler WebKit denies on its own; media stays off there.
        got = extra.js(ASK)
        self.assertEqual(got["geolocation"], "PERMISSION_DENIED", got)
        self.assertEqual(got["notification"], "denied", got)


if __name__ == "__main__":
    harness.main()
