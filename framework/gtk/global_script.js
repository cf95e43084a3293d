// The bridge's page side: put into the top frame of every page before the
// page's own scripts. The invoke key lives only in this closure, so frames
// that do not get this script cannot use the native handler.
(function () {
  "use strict";
  if (window.__VOREL_INTERNALS__) return;
  var handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.vorel;
  if (!handler) return;
  // Builtins are taken before the page's own scripts run, so a page cannot
  // hook them to read the key out of a message.
  var post = handler.postMessage.bind(handler);
  var stringify = JSON.stringify;
  var parse = JSON.parse;
  var KEY = "@INVOKE_KEY@";
  var INVOKE_URL = "@INVOKE_URL@";
  var fetchCall = window.fetch ? window.fetch.bind(window) : null;
  var fetchWorks = !!fetchCall;
  var LARGE = 65536;
  var listeners = new Map(); // event name -> Map(id -> fn)
  var nextId = 1;

  var getPrototypeOf = Object.getPrototypeOf;
  var isArray = Array.isArray;
  var objectPrototype = Object.prototype;
  function isPlainObject(o) {
    if (isArray(o)) return true;
    var proto = getPrototypeOf(o);
    return proto === objectPrototype || proto === null;
  }

  // Whether JSON writes value as it is: the handler can then take the value
  // itself instead of a copy (functions, symbols, class instances and
  // toJSON results are not plain).
  function isPlainData(value) {
    var plain = true;
    stringify(value, function (k, v) {
      var raw = this[k];
      if (raw !== v || (raw !== null && typeof raw === "object" && !isPlainObject(raw)) ||
          typeof raw === "function" || typeof raw === "symbol" || raw === undefined) {
        plain = false;
      }
      return v;
    });
    return plain;
  }

  function toBase64(view) {
    var bytes = new Uint8Array(view.buffer || view, view.byteOffset || 0, view.byteLength);
    var out = "";
    for (var i = 0; i < bytes.length; i += 0x8000) {
      out += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    }
    return btoa(out);
  }

  function invoke(cmd, args) {
    return new Promise(function (resolve, reject) {
      var body;
      var send = null;
      try {
        if (args instanceof ArrayBuffer || ArrayBuffer.isView(args)) {
          body = { cmd: String(cmd), key: KEY, href: location.href, bytes: toBase64(args) };
        } else {
          // What JSON cannot hold throws here, in the page. Small calls go
          // as text on the handler; large ones as a POST to the own-page
          // scheme, or, where the page's policy blocks that, as a plain
          // object the native side reads without parsing a long text.
          var value = args === undefined ? {} : args;
          var text = stringify(value);
          if (text === undefined) text = "null";
          var head = '{"cmd":' + stringify(String(cmd)) + ',"key":"' + KEY + '","href":' + stringify(location.href) +
                     ',"args":';
          if (text.length < LARGE) {
            body = head + text + "}";
          } else {
            var objectBody = function () {
              return { cmd: String(cmd), key: KEY, href: location.href, args: isPlainData(value) ? value : parse(text) };
            };
            if (fetchWorks) {
              var posted = head + text + "}";
              send = function () {
                return fetchCall(INVOKE_URL, { method: "POST", body: posted, cache: "no-store" }).then(function (r) {
                  if (!r.ok) throw new Error("refused");
                  return r.text();
                }).catch(function () {
                  fetchWorks = false;
                  return post(objectBody());
                });
              };
            } else {
              body = objectBody();
            }
          }
        }
      } catch (e) {
        reject(String(e && e.message ? e.message : e));
        return;
      }
      (send ? send() : post(body)).then(function (reply) {
        var r;
        try { r = parse(reply); } catch (e) { reject("malformed reply"); return; }
        if (r.ok) resolve(r.v); else reject(r.e);
      }, function (e) {
        reject(String(e && e.message ? e.message : e));
      });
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
})();
