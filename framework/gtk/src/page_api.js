// The bridge's page API, in the page's own world before the page's scripts.
// It holds nothing secret: a call travels as text through the document to
// the framework's script in its own world, which adds the invoke key and the
// page's address and talks to the native side. Its placeholders are filled
// in when a window is made: the names from the table in framework/names.hpp,
// whether to expose the API from the app's context.
(function () {
  "use strict";
  if (window["@INTERNALS_GLOBAL@"]) return;
  // Builtins are taken before the page's own scripts run.
  var doc = document;
  var dispatch = EventTarget.prototype.dispatchEvent;
  var addListener = EventTarget.prototype.addEventListener;
  var Custom = CustomEvent;
  var stringify = JSON.stringify;
  var parse = JSON.parse;
  var keysOf = Object.keys;
  var protoOf = Object.getPrototypeOf;
  var plainProto = Object.prototype;
  var fromBase64 = Uint8Array.fromBase64;
  var STRICT = Object.freeze({ lastChunkHandling: "strict" });
  // A base64 text this long travels as the bytes it stands for.
  var LARGE = 65536;
  var pending = new Map(); // call id -> {resolve, reject}
  var queue = [];          // calls made before the other end listens
  var ready = false;
  var nextCall = 1;
  // Events reach listeners through nothing the page can replace later:
  // objects without a prototype, builtins taken here and called through
  // Reflect.apply.
  var apply = Reflect.apply;
  var create = Object.create;
  var Str = String;
  var con = console;
  var logError = con.error;
  var detailDesc = Object.getOwnPropertyDescriptor(Custom.prototype, "detail");
  var detailOf = detailDesc && detailDesc.get;
  var listeners = create(null); // event name -> (id -> fn), neither with a prototype
  var nextId = 1;

  // One event object serves every call: the other world then reuses its
  // wrapper of it. A call made while it is being dispatched takes a new one.
  var createEvent = Document.prototype.createEvent;
  var initEvent = Custom.prototype.initCustomEvent;
  var callEvent = null;
  var sending = false;
  function send(detail) {
    if (sending) {
      dispatch.call(doc, new Custom("@CALL_EVENT@", { detail: detail }));
      return;
    }
    sending = true;
    try {
      if (!callEvent) callEvent = createEvent.call(doc, "CustomEvent");
      initEvent.call(callEvent, "@CALL_EVENT@", false, false, detail);
      dispatch.call(doc, callEvent);
    } finally {
      // Holds no call's arguments between calls.
      initEvent.call(callEvent, "@CALL_EVENT@", false, false, null);
      sending = false;
    }
  }

  addListener.call(doc, "@READY_EVENT@", function () {
    if (ready) return;
    ready = true;
    var waiting = queue;
    queue = [];
    waiting.forEach(send);
  });
  addListener.call(doc, "@REPLY_EVENT@", function (e) {
    var d = e.detail;
    if (typeof d !== "string") return;
    var nl = d.indexOf("\n");
    var id = d.slice(0, nl);
    var call = pending.get(id);
    if (!call) return;
    pending.delete(id);
    var r;
    try { r = parse(d.slice(nl + 1)); } catch (x) { call.reject("malformed reply"); return; }
    if (r.ok) call.resolve(r.v); else call.reject(r.e);
  });

  function bytesToBase64(view) {
    var bytes = new Uint8Array(view.buffer || view, view.byteOffset || 0, view.byteLength);
    var out = "";
    for (var i = 0; i < bytes.length; i += 0x8000) {
      out += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    }
    return btoa(out);
  }

  // The first long member of a plain object that is exactly the standard
  // base64 of some bytes: {key, bytes}, or null. Anything else travels as
  // text, so the other end reads the same value either way.
  function base64Member(args) {
    if (!fromBase64 || args === null || typeof args !== "object") return null;
    var proto = protoOf(args);
    if ((proto !== plainProto && proto !== null) || typeof args.toJSON === "function") return null;
    var keys = keysOf(args);
    for (var i = 0; i < keys.length; i++) {
      var v = args[keys[i]];
      if (typeof v !== "string" || v.length < LARGE) continue;
      var bytes;
      // Strict: padded, no stray bits; the length leaves no room for blanks.
      try { bytes = fromBase64(v, STRICT); } catch (e) { continue; }
      var pad = v.charCodeAt(v.length - 1) !== 61 ? 0 : v.charCodeAt(v.length - 2) !== 61 ? 1 : 2;
      if (v.length % 4 === 0 && bytes.length === (v.length / 4) * 3 - pad) return { key: keys[i], bytes: bytes };
    }
    return null;
  }

  function invoke(cmd, args) {
    return new Promise(function (resolve, reject) {
      var detail;
      try {
        // What JSON cannot hold throws here, in the page.
        var head = stringify(String(cmd)) + "\n";
        var member;
        if (args instanceof ArrayBuffer || ArrayBuffer.isView(args)) {
          detail = head + "b" + bytesToBase64(args);
        } else if ((member = base64Member(args))) {
          var others = stringify(args, function (k, v) { return this === args && k === member.key ? undefined : v; });
          detail = { t: head + "c" + stringify(member.key) + "\n" + others, b: member.bytes };
        } else {
          var text = stringify(args === undefined ? {} : args);
          detail = head + "a" + (text === undefined ? "null" : text);
        }
      } catch (e) {
        reject(String(e && e.message ? e.message : e));
        return;
      }
      var id = String(nextCall++);
      pending.set(id, { resolve: resolve, reject: reject });
      if (typeof detail === "string") detail = id + "\n" + detail; else detail.t = id + "\n" + detail.t;
      if (ready) send(detail); else queue.push(detail);
    });
  }

  function forget(name, id) {
    var set = listeners[name];
    if (set) delete set[id];
  }

  function listen(event, fn) {
    if (typeof fn !== "function") return Promise.reject("handler must be a function");
    var name = Str(event);
    var id = nextId++;
    return invoke("plugin:event|listen", { event: name, handler: id }).then(function () {
      var set = listeners[name];
      if (!set) set = listeners[name] = create(null);
      set[id] = fn;
      return function unlisten() {
        forget(name, id);
        return invoke("plugin:event|unlisten", { event: name, eventId: id }).catch(function () {});
      };
    });
  }

  // An event from the framework's world, which passes on only those this
  // document listens for: "[name, payload]" as JSON text.
  addListener.call(doc, "@DELIVERY_EVENT@", function (e) {
    var d = detailOf ? apply(detailOf, e, []) : e.detail;
    if (typeof d !== "string") return;
    var m;
    try { m = parse(d); } catch (x) { return; }
    if (m === null || typeof m !== "object") return;
    var name = m[0];
    var payload = m[1];
    if (typeof name !== "string") return;
    var set = listeners[name];
    if (!set) return;
    for (var key in set) {
      var fn = set[key];
      if (typeof fn !== "function") continue;
      try { fn({ event: name, id: +key, payload: payload }); } catch (x) { apply(logError, con, [x]); }
    }
  });

  var internals = Object.freeze({ invoke: invoke });
  Object.defineProperty(window, "@INTERNALS_GLOBAL@", { value: internals, enumerable: false });
  if (@EXPOSE_GLOBAL@) {
    var api = Object.freeze({
      core: Object.freeze({ invoke: invoke }),
      event: Object.freeze({
        listen: listen,
        unlisten: function (event, id) {
          forget(Str(event), id);
          return invoke("plugin:event|unlisten", { event: Str(event), eventId: id });
        },
        emit: function (event, payload) {
          return invoke("plugin:event|emit", { event: String(event), payload: payload === undefined ? null : payload });
        }
      })
    });
    Object.defineProperty(window, "@API_GLOBAL@", { value: api, enumerable: true });
  }
  dispatch.call(doc, new Custom("@HELLO_EVENT@"));
})();
