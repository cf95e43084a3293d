// Helpers of the test pages: call a command and send what a page saw back
// to the stand-in, where the test harness reads it.
(function () {
  "use strict";

  // Settles with {ok, value} or {ok: false, error}; never rejects. A call
  // that is not answered within `bound` ms settles as {pending: true}.
  function call(cmd, args, bound) {
    var bridge = window.__VOREL__;
    if (!bridge || !bridge.core || typeof bridge.core.invoke !== "function") {
      return Promise.resolve({ ok: false, error: "no bridge" });
    }
    var answer;
    try {
      answer = bridge.core.invoke(cmd, args).then(
        function (value) { return { ok: true, value: value === undefined ? null : value }; },
        function (error) {
          return { ok: false, error: typeof error === "string" ? error : String(error), type: typeof error };
        });
    } catch (e) {
      answer = Promise.resolve({ ok: false, error: "threw: " + String(e) });
    }
    return Promise.race([answer, new Promise(function (resolve) {
      setTimeout(function () { resolve({ pending: true }); }, bound || 10000);
    })]);
  }

  function report(page, data) {
    var body = Object.assign({ page: page, href: location.href }, data || {});
    return fetch("/__report", {
      method: "POST",
      headers: { "Content-Type": "application/json" },
      body: JSON.stringify(body),
      keepalive: true
    }).catch(function () {});
  }

  // Runs, for ever and one after another, the steps a test scripts at
  // /<area>/step/<chan>/<n>: a command call or an async script body. Each
  // result is reported as "<area>-step" with chan and n.
  async function runSteps(area, chan) {
    var sleep = function (ms) { return new Promise(function (r) { setTimeout(r, ms); }); };
    for (var n = 0; ; ) {
      var step = null;
      try {
        var r = await fetch("/" + area + "/step/" + encodeURIComponent(chan) + "/" + n, { cache: "no-store" });
        if (r.status === 200) step = await r.json();
      } catch (_) {
        step = null;
      }
      if (!step) {
        await sleep(150);
        continue;
      }
      var result;
      if (typeof step.call === "string") {
        result = await call(step.call, step.args || {}, step.bound);
      } else {
        try {
          var fn = new Function("return (async () => {" + step.js + "})();");
          result = { ok: true, value: await fn() };
        } catch (e) {
          result = { ok: false, error: String(e), name: e && e.name };
        }
      }
      await report(area + "-step", { chan: chan, n: n, result: result });
      n += 1;
    }
  }

  window.vlTest = { call: call, report: report, runSteps: runSteps };
})();
