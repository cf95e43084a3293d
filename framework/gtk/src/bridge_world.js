// The bridge's native end inside the page. It runs in the framework's own
// script world, in the top frame only: the page's scripts and its frames
// reach neither this script's values nor the message handler. The page API
// hands calls over as text through the shared document; this script adds
// the invoke key and its own reading of the document's address. Its
// placeholders are filled in when a window is made: the names from the table
// in framework/names.hpp, then the invoke key, the call's type and address.
(function () {
  "use strict";
  var handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers["@MESSAGE_HANDLER@"];
  if (!handler) return;
  var KEY = "@INVOKE_KEY@";
  var CALL_TYPE = "@CALL_TYPE@";
  var INVOKE_URL = "@INVOKE_URL@";
  // Larger calls go as a POST to the own-page protocol, which is faster for
  // long texts. The native side takes a message of at most MAX bytes as it
  // arrives there: the UTF-8 of the key line, the address line and the call,
  // and for the "c" form the bytes after them. This script counts the same
  // and answers a larger call itself.
  var LARGE = 65536;
  var MAX = 64 * 1024 * 1024;
  // The longest command line the native side reads.
  var NAME_LINE = 4096;
  var doc = document;
  var encoder = new TextEncoder();
  var toBase64 = Uint8Array.prototype.toBase64;

  // One event object serves every answer, as in the page API.
  var replyEvent = null;
  var telling = false;
  function tell(name, detail) {
    if (telling) {
      doc.dispatchEvent(new CustomEvent(name, { detail: detail }));
      return;
    }
    telling = true;
    try {
      if (!replyEvent) replyEvent = doc.createEvent("CustomEvent");
      replyEvent.initCustomEvent(name, false, false, detail);
      doc.dispatchEvent(replyEvent);
    } finally {
      replyEvent.initCustomEvent(name, false, false, null);
      telling = false;
    }
  }
  // Events this document asked for and was granted. Deliveries are handed
  // to whatever document the view holds when they arrive: one that follows
  // a navigation finds the next document's own, empty set here, out of
  // that page's reach.
  var listening = Object.create(null);
  var LISTEN = '"plugin:event|listen"';
  // The event a call text (after its id) listens for, or null.
  function listenedEvent(rest) {
    var nl = rest.indexOf("\n");
    if (nl < 0 || rest.slice(0, nl) !== LISTEN || rest.charAt(nl + 1) !== "a") return null;
    var args;
    try { args = JSON.parse(rest.slice(nl + 2)); } catch (e) { return null; }
    return args !== null && typeof args === "object" && typeof args.event === "string" ? args.event : null;
  }
  function noteListen(event, reply) {
    var r;
    try { r = JSON.parse(reply); } catch (e) { return; }
    if (r !== null && typeof r === "object" && r.ok === true) listening[event] = true;
  }
  // Called by the native side, in this world only.
  Object.defineProperty(window, "@EVENT_GLOBAL@", {
    value: function (event, detail) {
      if (typeof event === "string" && typeof detail === "string" && listening[event] === true) {
        tell("@DELIVERY_EVENT@", detail);
      }
    }
  });

  function answer(id, envelope) {
    tell("@REPLY_EVENT@", id + "\n" + envelope);
  }
  function failure(text) {
    return JSON.stringify({ ok: false, e: text });
  }
  function post(text) {
    return handler.postMessage(text);
  }
  // The "c" form's POST body: the text's UTF-8, a line end, the bytes.
  function joined(text, bytes) {
    var head = encoder.encode(text + "\n");
    var body = new Uint8Array(head.length + bytes.length);
    body.set(head, 0);
    body.set(bytes, head.length);
    return body;
  }
  // Only a POST that could not be made at all (a page policy may block it)
  // goes the other way; a call that the native side refused or dropped has
  // had its answer, or none, and is not sent again.
  function viaFetch(body, otherwise) {
    return fetch(INVOKE_URL, { method: "POST", body: body, headers: { "Content-Type": CALL_TYPE }, cache: "no-store" })
      .then(function (r) { return r.ok ? r.text() : null; }, otherwise);
  }
  // The UI process holds every POST body in flight, read or not, several
  // times over: at most IN_FLIGHT bytes of them go at once, as much as one
  // call at the bound (a text counts three bytes a unit, its most as UTF-8);
  // later calls wait here, in order. One alone always goes.
  var IN_FLIGHT = MAX;
  var flying = 0;
  var held = [];
  function sendLarge(body, otherwise) {
    var size = typeof body === "string" ? body.length * 3 : body.length;
    return new Promise(function (resolve) {
      held.push({ size: size, go: function () { resolve(viaFetch(body, otherwise).finally(function () { land(size); })); } });
      takeOff();
    });
  }
  function takeOff() {
    while (held.length && (flying === 0 || flying + held[0].size <= IN_FLIGHT)) {
      var next = held.shift();
      flying += next.size;
      next.go();
    }
  }
  function land(size) {
    flying -= size;
    takeOff();
  }
  // A message text as it will arrive, or null when it has more than MAX
  // bytes: the text itself while its UTF-8 cannot reach MAX, else its UTF-8
  // (written with lone surrogates replaced, as a POST body is).
  function fitted(text) {
    if (text.length > MAX) return null;
    if (text.length * 3 <= MAX) return text;
    var utf8 = encoder.encode(text);
    return utf8.length > MAX ? null : utf8;
  }

  // The "c" form as "a" text, for the handler: the member first, holding the
  // bytes' base64, then the other members, as the native side reads "c".
  function asText(text, bytes) {
    var at = -1;
    for (var n = 0; n < 3; n++) at = text.indexOf("\n", at + 1);
    var nameEnd = text.indexOf("\n", at + 2);
    var others = text.slice(nameEnd + 1);
    var member = text.slice(at + 2, nameEnd) + ':"' + toBase64.call(bytes) + '"';
    var rest = others === "{}" ? "}" : others.charAt(0) === "{" ? "," + others.slice(1) : others;
    return text.slice(0, at + 1) + "a{" + member + rest;
  }

  // "<id>\n<command as JSON string>\n<a|b><arguments>" from the page API,
  // or {t: "<id>\n<command>\nc<member>\n<others>", b: <the member's bytes>}.
  doc.addEventListener("@CALL_EVENT@", function (e) {
    var d = e.detail;
    var bytes = null;
    if (d !== null && typeof d === "object") {
      bytes = d.b;
      d = d.t;
      if (!(bytes instanceof Uint8Array)) return;
    }
    if (typeof d !== "string") return;
    var nl = d.indexOf("\n");
    if (nl < 1 || nl > 16) return;
    var id = d.slice(0, nl);
    var listens = bytes ? null : listenedEvent(d.slice(nl + 1));
    var tooLarge = failure("the call is larger than 64 MiB");
    // Each UTF-16 unit is at least one byte: this much is too large at once.
    if (d.length + (bytes ? bytes.length : 0) > MAX) {
      answer(id, tooLarge);
      return;
    }
    var text = KEY + "\n" + location.href + "\n" + d.slice(nl + 1);
    // Header lines that the native side refuses whatever follows them (no
    // form letter it knows, a command line too long): only they are sent,
    // to be dropped there with their line, as the whole text would be.
    var at = d.indexOf("\n", nl + 1);
    var lineOk = at >= 0 && at - nl - 1 <= NAME_LINE;
    var form = lineOk ? d.charAt(at + 1) : "";
    if (form !== "a" && form !== "b" && form !== "c") {
      var head = KEY + "\n" + location.href + "\n" + d.slice(nl + 1, lineOk ? at + 2 : nl + 2 + NAME_LINE);
      post(head.isWellFormed() ? head : head.toWellFormed());
      return;
    }
    var body = bytes ? joined(text, bytes) : fitted(text);
    if (body === null || body.length > MAX) {
      answer(id, tooLarge);
      return;
    }
    // A POST body is written as UTF-8 with lone surrogates replaced; the
    // handler takes the text as it is, so it gets the same replacement.
    var small = function () {
      var t = bytes ? asText(text, bytes) : text;
      if (bytes && fitted(t) === null) return Promise.resolve(tooLarge);
      return post(t.isWellFormed() ? t : t.toWellFormed());
    };
    var sent = !bytes && text.length < LARGE ? small() : sendLarge(body, small);
    sent.then(function (reply) {
      // A refused message gets no answer, and neither does the page.
      if (typeof reply !== "string") return;
      if (listens !== null) noteListen(listens, reply);
      answer(id, reply);
    }, function (err) {
      answer(id, failure(String(err && err.message ? err.message : err)));
    });
  });
  // Whichever of the two scripts runs first, the page API learns that this
  // end listens.
  doc.addEventListener("@HELLO_EVENT@", function () { tell("@READY_EVENT@", ""); });
  tell("@READY_EVENT@", "");
})();
