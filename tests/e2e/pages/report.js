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

  window.vlTest = { call: call, report: report };
})();
