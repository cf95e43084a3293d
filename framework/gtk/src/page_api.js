// The bridge's page API, in the page's own world before the page's scripts.
// It holds nothing secret: a call travels as text through the document to
// the framework's script in its own world, which adds the invoke key and the
// page's address and talks to the native side.
(function () {
  "use strict";
  if (window.__VOREL_INTERNALS__) return;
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
  var listeners = new Map(); // event name -> Map(id -> fn)
  var nextId = 1;

  // One event object serves every call: the other world then reuses its
  // wrapper of it. A call made while it is being dispatched takes a new one.
  var createEvent = Document.prototype.createEvent;
  var initEvent = Custom.prototype.initCustomEvent;
  var callEvent = null;
  var sending = false;
  function send(detail) {
    if (sending) {
      dispatch.call(doc, new Custom("vorel-bridge:call", { detail: detail }));
      return;
    }
    sending = true;
    try {
      if (!callEvent) callEvent = createEvent.call(doc, "CustomEvent");
      initEvent.call(callEvent, "vorel-bridge:call", false, false, detail);
      dispatch.call(doc, callEvent);
    } finally {
      // Holds no call's arguments between calls.
      initEvent.call(callEvent, "vorel-bridge:call", false, false, null);
      sending = false;
    }
  }

  addListener.call(doc, "vorel-bridge:ready", function () {
    if (ready) return;
    ready = true;
    var waiting = queue;
    queue = [];
    waiting.forEach(send);
  });
  addListener.call(doc, "vorel-bridge:reply", function (e) {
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

  function listen(event, fn) {
    if (typeof fn !== "function") return Promise.reject("handler must be a function");
    var id = nextId++;
    return invoke("plugin:event|listen", { event: String(event), handler: id }).then(function () {
      if (!listeners.has(event)) listeners.set(event, new Map());
      listeners.get(event).set(id, fn);
      return function unlisten() {
        var set = listeners.get(event);
        if (set) set.delete(id);
        return invoke("plugin:event|unlisten", { event: String(event), eventId: id }).catch(function () {});
      };
    });
  }

  // Called by the native side to deliver an event to this page.
  function deliver(event, payload) {
    var set = listeners.get(event);
    if (!set) return;
    set.forEach(function (fn, id) {
      try { fn({ event: event, id: id, payload: payload }); } catch (e) { console.error(e); }
    });
  }

  var internals = Object.freeze({ invoke: invoke, deliver: deliver });
  Object.defineProperty(window, "__VOREL_INTERNALS__", { value: internals, enumerable: false });
  if (@EXPOSE_GLOBAL@) {
    var api = Object.freeze({
      core: Object.freeze({ invoke: invoke }),
      event: Object.freeze({
        listen: listen,
        unlisten: function (event, id) {
          var set = listeners.get(event);
          if (set) set.delete(id);
          return invoke("plugin:event|unlisten", { event: String(event), eventId: id });
        },
        emit: function (event, payload) {
          return invoke("plugin:event|emit", { event: String(event), payload: payload === undefined ? null : payload });
        }
      })
    });
    Object.defineProperty(window, "__VOREL__", { value: api, enumerable: true });
  }
  dispatch.call(doc, new Custom("vorel-bridge:hello"));
})();
