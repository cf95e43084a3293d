// Step driver of the installer tests: the page fetches its next step from
// /drive/<run>/<n> (scripted by the test), carries it out and reports the
// result as {page: "installer-step", run, n, started, result}.
(function () {
  "use strict";
  var run = new URLSearchParams(location.search).get("run") || "0";
  var events = [];
  var encoded = [];  // byte counts handed to btoa: one per app-store chunk
  var sliceMax = 0;  // the longest run of char codes built at once

  // The app-store bridge builds each chunk's text through these two globals.
  var plainBtoa = window.btoa.bind(window);
  window.btoa = function (text) {
    encoded.push(String(text).length);
    return plainBtoa(text);
  };
  var plainFromCharCode = String.fromCharCode;
  String.fromCharCode = function () {
    if (arguments.length > sliceMax) sliceMax = arguments.length;
    return plainFromCharCode.apply(String, arguments);
  };

  function sleep(ms) { return new Promise(function (r) { setTimeout(r, ms); }); }

  function listen() {
    var bridge = window.__VOREL__;
    if (!bridge || !bridge.event) return Promise.resolve({ ok: false, error: "no bridge" });
    return bridge.event.listen("vorel://update-progress", function (e) { events.push(e.payload); }).then(
      function () { return { ok: true }; },
      function (e) { return { ok: false, error: String(e) }; });
  }

  async function waitEvents(count, bound) {
    var until = Date.now() + (bound || 30000);
    while (events.length < count && Date.now() < until) await sleep(50);
    return events.slice();
  }

  async function perform(s) {
    if (s.call) return vlTest.call(s.call, s.args || {}, s.bound || 60000);
    if (s.calls) {
      var out = [];
      for (var i = 0; i < s.calls.length; i++) out.push(await vlTest.call(s.calls[i][0], s.calls[i][1] || {}, 60000));
      return out;
    }
    if (s.post) {
      window.postMessage(s.post, location.origin);
      return null;
    }
    if (s.cookie) {
      document.cookie = s.cookie;
      return document.cookie;
    }
    if (s.events !== undefined) return waitEvents(s.events, s.bound);
    if (s.encoded) return { lengths: encoded.slice(), sliceMax: sliceMax };
    return { error: "unknown step" };
  }

  async function drive() {
    var listening = await listen();
    vlTest.report("installer-ready", { run: run, listening: listening, vorel: typeof window.__VOREL__ });
    for (var n = 1; ; n++) {
      var s = null;
      while (!s) {
        try {
          var r = await fetch("/drive/" + run + "/" + n, { cache: "no-store" });
          if (r.status === 200) s = await r.json();
        } catch (e) {
          // The stand-in is busy; ask again.
        }
        if (!s) await sleep(100);
      }
      var started = Date.now();
      var result;
      try {
        result = await perform(s);
      } catch (e) {
        result = { threw: String(e) };
      }
      await vlTest.report("installer-step", { run: run, n: n, started: started, result: result });
    }
  }

  drive();
})();
