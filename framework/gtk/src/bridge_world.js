// The bridge's native end inside the page. It runs in the framework's own
// script world, in the top frame only: the page's scripts and its frames
// reach neither this script's values nor the message handler. The page API
// hands calls over as text through the shared document; this script adds
// the invoke key and its own reading of the document's address.
(function () {
  "use strict";
  var handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.vorel;
  if (!handler) return;
  var KEY = "@INVOKE_KEY@";
  var CALL_TYPE = "@CALL_TYPE@";
  var INVOKE_URL = "@INVOKE_URL@";
  // Larger calls go as a POST to the own-page protocol, which is faster for
  // long texts; the native side takes nothing larger than MAX.
  var LARGE = 65536;
  var MAX = 64 * 1024 * 1024;
  var doc = document;

  function tell(name, detail) {
    doc.dispatchEvent(new CustomEvent(name, { detail: detail }));
  }
  function answer(id, envelope) {
    tell("vorel-bridge:reply", id + "\n" + envelope);
  }
  function failure(text) {
    return JSON.stringify({ ok: false, e: text });
  }
  function post(text) {
    return handler.postMessage(text);
  }
  function viaFetch(text) {
    return fetch(INVOKE_URL, { method: "POST", body: text, headers: { "Content-Type": CALL_TYPE }, cache: "no-store" })
      .then(function (r) {
        if (!r.ok) throw new Error("refused");
        return r.text();
      });
  }

  // "<id>\n<command as JSON string>\n<a|b><arguments>" from the page API.
  doc.addEventListener("vorel-bridge:call", function (e) {
    var d = e.detail;
    if (typeof d !== "string") return;
    var nl = d.indexOf("\n");
    if (nl < 1 || nl > 16) return;
    var id = d.slice(0, nl);
    if (d.length > MAX) {
      answer(id, failure("the call is larger than 64 MiB"));
      return;
    }
    var text = KEY + "\n" + location.href + "\n" + d.slice(nl + 1);
    // A POST body is written as UTF-8 with lone surrogates replaced; the
    // handler takes the text as it is, so it gets the same replacement.
    var small = function () { return post(text.isWellFormed() ? text : text.toWellFormed()); };
    // A page policy may block the POST; then this call alone takes the handler.
    var sent = text.length < LARGE ? small() : viaFetch(text).catch(small);
    sent.then(function (reply) {
      // A refused message gets no answer, and neither does the page.
      if (typeof reply === "string") answer(id, reply);
    }, function (err) {
      answer(id, failure(String(err && err.message ? err.message : err)));
    });
  });
  // Whichever of the two scripts runs first, the page API learns that this
  // end listens.
  doc.addEventListener("vorel-bridge:hello", function () { tell("vorel-bridge:ready", ""); });
  tell("vorel-bridge:ready", "");
})();
