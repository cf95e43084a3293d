// The bridge's page API and its world script together: each in its own realm,
// sharing one document, as the shell injects them into a window's top frame.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { dirname, resolve } from 'node:path';
import { describe, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import vm from 'node:vm';

import { settle } from './page_env.mjs';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
const srcDir = resolve(root, 'framework/gtk/src');

const KEY = 'k3y0123456789abcdef';
const CALL_TYPE = `text/plain;vorel-call=${KEY}`;
const INVOKE_URL = 'vorel://localhost/__invoke';
const HREF = 'https://app.vorel.localhost/app/orchid-desk-line?standalone=1';
const CMD = 'vorel_update_chunk';

// The scripts' placeholders and the names they stand for, read from the
// header the framework fills them in from: {"@TOKEN@", kName} rows naming
// `inline constexpr char kName[] = "value";` constants.
function scriptNames() {
  const header = readFileSync(resolve(root, 'framework/core/include/framework/names.hpp'), 'utf8');
  const values = new Map();
  for (const [, name, value] of header.matchAll(/inline constexpr char (k\w+)\[\] = "([^"\\]*)";/g)) {
    values.set(name, value);
  }
  const table = {};
  for (const [, token, name] of header.matchAll(/\{\s*"(@[A-Z_]+@)",\s*(k\w+)\s*\}/g)) {
    assert.ok(values.has(name), `${token} stands for ${name}, which names.hpp defines`);
    table[token] = values.get(name);
  }
  assert.ok(Object.keys(table).length > 0, 'names.hpp holds the placeholder table');
  return table;
}
const NAMES = scriptNames();

function script(file, fill) {
  let text = readFileSync(resolve(srcDir, file), 'utf8');
  for (const [token, value] of Object.entries({ ...NAMES, ...fill })) text = text.replaceAll(token, value);
  assert.doesNotMatch(text, /@[A-Z_]+@/, `${file}: every placeholder is filled in`);
  return text;
}

// Run first in each realm: the two base64 builtins this node lacks, the
// page's event classes, and a function that rebuilds a structured clone with
// this realm's own builtins (what a cross-world detail arrives as).
const PRELUDE = String.raw`
globalThis.window = globalThis;
(function () {
  var ABC = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  var SPACE = " \t\n\f\r";
  Uint8Array.fromBase64 = function fromBase64(s, options) {
    if (typeof s !== "string") throw new TypeError("fromBase64 takes a string");
    var strict = options && options.lastChunkHandling === "strict";
    var digits = [];
    var pad = 0;
    for (var i = 0; i < s.length; i++) {
      var c = s[i];
      if (SPACE.indexOf(c) >= 0) continue;
      if (c === "=") { pad++; continue; }
      var d = ABC.indexOf(c);
      if (d < 0 || pad) throw new SyntaxError("not base64");
      digits.push(d);
    }
    var rest = digits.length % 4;
    if (rest === 1 || pad > 2 || (pad && rest + pad !== 4)) throw new SyntaxError("base64 of a bad length");
    // Strict: the last group is padded and its unused bits are zero.
    if (strict && rest && (!pad || (digits[digits.length - 1] & (rest === 2 ? 15 : 3)))) throw new SyntaxError("not strict");
    var out = new Uint8Array(Math.floor(digits.length * 3 / 4));
    var o = 0;
    for (var j = 0; j < digits.length; j += 4) {
      var n = (digits[j] << 18) | (digits[j + 1] << 12) | ((digits[j + 2] || 0) << 6) | (digits[j + 3] || 0);
      out[o++] = n >> 16;
      if (j + 2 < digits.length) out[o++] = (n >> 8) & 255;
      if (j + 3 < digits.length) out[o++] = n & 255;
    }
    return out;
  };
  Object.defineProperty(Uint8Array.prototype, "toBase64", { writable: true, configurable: true, value: function toBase64() {
    if (Object.prototype.toString.call(this) !== "[object Uint8Array]") throw new TypeError("not a Uint8Array");
    var parts = [];
    for (var i = 0; i < this.length; i += 3) {
      var left = this.length - i;
      var n = (this[i] << 16) | ((left > 1 ? this[i + 1] : 0) << 8) | (left > 2 ? this[i + 2] : 0);
      parts.push(ABC[n >> 18] + ABC[(n >> 12) & 63] + (left > 1 ? ABC[(n >> 6) & 63] : "=") + (left > 2 ? ABC[n & 63] : "="));
    }
    return parts.join("");
  } });

  var target = globalThis.__eventTarget;
  delete globalThis.__eventTarget;
  globalThis.EventTarget = function EventTarget() {};
  EventTarget.prototype.addEventListener = target.addEventListener;
  EventTarget.prototype.dispatchEvent = target.dispatchEvent;
  globalThis.CustomEvent = function CustomEvent(type, init) {
    this.type = String(type);
    this.detail = init && init.detail !== undefined ? init.detail : null;
  };
  // As in a browser: an event being dispatched keeps its type and detail.
  CustomEvent.prototype.initCustomEvent = function (type, bubbles, cancelable, detail) {
    if (this.__dispatching) return;
    this.type = String(type);
    this.detail = detail === undefined ? null : detail;
  };
  globalThis.Document = function Document() {};
  Document.prototype.createEvent = target.createEvent = function (kind) {
    if (kind !== "CustomEvent") throw new Error("the fake makes CustomEvents only");
    return new CustomEvent("");
  };
})();
(function adopt(x) {
  if (x === null || typeof x !== "object") return x;
  var tag = Object.prototype.toString.call(x).slice(8, -1);
  if (ArrayBuffer.isView(x)) return new globalThis[tag](x);
  if (tag === "ArrayBuffer") return new Uint8Array(new Uint8Array(x)).buffer;
  if (Array.isArray(x)) return x.map(adopt);
  if (tag !== "Object") throw new TypeError("the fake clones no " + tag);
  var out = {};
  Object.keys(x).forEach(function (k) { out[k] = adopt(x[k]); });
  return out;
});
`;

// One document seen from several realms. Dispatch is synchronous, to every
// listener of the type in the order they were added; an object detail
// reaches a listener of another realm as a clone made with that realm's
// builtins, a string as it is. What a listener throws is kept in `errors`.
function sharedDocument() {
  const listeners = [];
  const realms = [];
  const errors = [];
  const realmOf = (value, kind) => realms.find((r) => value instanceof r[kind]);
  const doc = {
    addEventListener(type, fn) {
      if (this !== doc) throw new TypeError('Illegal invocation');
      listeners.push({ type: String(type), fn, realm: realmOf(fn, 'Function') });
    },
    dispatchEvent(event) {
      if (this !== doc) throw new TypeError('Illegal invocation');
      if (event.__dispatching) throw new Error('InvalidStateError: the event is already being dispatched');
      event.__dispatching = true;
      try {
        return dispatchNow(event);
      } finally {
        event.__dispatching = false;
      }
    },
  };
  function dispatchNow(event) {
    {
      const from = realmOf(event, 'CustomEvent');
      for (const l of listeners.filter((x) => x.type === event.type)) {
        let detail = event.detail;
        if (detail !== null && typeof detail === 'object' && l.realm !== from) detail = l.realm.adopt(structuredClone(detail));
        try {
          // As a browser does, through nothing of the listener's realm.
          Reflect.apply(l.fn, doc, [{ type: event.type, detail }]);
        } catch (e) {
          errors.push(e);
        }
      }
      return true;
    }
  }
  return {
    doc,
    errors,
    realm(globals) {
      const context = vm.createContext({ ...globals, document: doc, __eventTarget: doc });
      const adopt = vm.runInContext(PRELUDE, context);
      const get = (name) => vm.runInContext(name, context);
      realms.push({ Function: get('Function'), CustomEvent: get('CustomEvent'), adopt });
      return context;
    },
  };
}

// The native end: the message handler and the invoke path's POST, recording
// what each gets. `answer(text)` gives the envelope for a call; `post` is
// 'ok', 'rejects' (the page's policy blocks it) or 'refused' (not 2xx).
function fakeNative({ post = 'ok', answer = (via) => JSON.stringify({ ok: true, v: via }) } = {}) {
  const native = { messages: [], posts: [], held: [] };
  native.handler = {
    postMessage(text) {
      native.messages.push(text);
      return Promise.resolve(answer('handler', text));
    },
  };
  native.fetch = (url, init) => {
    native.posts.push({ url, method: init.method, type: init.headers['Content-Type'], body: init.body });
    if (post === 'rejects') return Promise.reject(new TypeError('Load failed'));
    // 'held': answered when the test calls native.held[i]().
    if (post === 'held') {
      return new Promise((resolve) => native.held.push(() =>
        resolve({ ok: true, status: 200, text: () => Promise.resolve(answer('post', init.body)) })));
    }
    const ok = post === 'ok';
    return Promise.resolve({ ok, status: ok ? 200 : 403, text: () => Promise.resolve(answer('post', init.body)) });
  };
  return native;
}

// Both scripts loaded into one window, in either order.
function bridgeWindow({ worldFirst = false, ...nativeOpts } = {}) {
  const native = fakeNative(nativeOpts);
  const shared = sharedDocument();
  const page = shared.realm({ btoa, console });
  const world = shared.realm({
    TextEncoder,
    console,
    location: { href: HREF },
    fetch: native.fetch,
    webkit: { messageHandlers: { vorel: native.handler } },
  });
  const loadPage = () =>
    vm.runInContext(script('page_api.js', { '@EXPOSE_GLOBAL@': 'true' }), page, { filename: 'page_api.js' });
  const loadWorld = () =>
    vm.runInContext(script('bridge_world.js', { '@INVOKE_KEY@': KEY, '@CALL_TYPE@': CALL_TYPE, '@INVOKE_URL@': INVOKE_URL }),
      world, { filename: 'bridge_world.js' });
  if (worldFirst) loadWorld(), loadPage();
  else loadPage(), loadWorld();
  const invoke = vm.runInContext('window.__VOREL__.core.invoke', page);
  const pageJSON = vm.runInContext('JSON', page);
  return {
    native,
    errors: shared.errors,
    // Arguments are the page's own values: built from JSON in its realm.
    call: (cmd, args) => invoke(cmd, pageJSON.parse(JSON.stringify(args))),
    invoke,
    inPage: (code) => vm.runInContext(code, page),
    inWorld: (code) => vm.runInContext(code, world),
  };
}

// What a call came to once everything queued has run; a call left
// unanswered shows as pending rather than stalling the run.
async function outcome(promise) {
  let got = { pending: true };
  promise.then((v) => (got = { v }), (e) => (got = { e }));
  await settle();
  return got;
}

const bytesOf = (body) => Buffer.from(body.buffer, body.byteOffset, body.byteLength);

// Every byte value, in no simple run.
function sampleBytes(n) {
  const b = Buffer.alloc(n);
  for (let i = 0; i < n; ++i) b[i] = (i * 131 + (i >> 8)) & 255;
  return b;
}
const BYTES = sampleBytes(100_000);
const B64 = BYTES.toString('base64');
const head = (rest) => `${KEY}\n${HREF}\n${JSON.stringify(CMD)}\n${rest}`;

describe('calls as text through the handler', () => {
  const cases = [
    // [why, worldFirst, args, envelope, sent, outcome]
    ['an object, page API first', false, { a: 1 }, '{"ok":true,"v":{"n":7}}', 'a{"a":1}', { v: { n: 7 } }],
    ['an object, world script first', true, { a: 1 }, '{"ok":true,"v":[1,"z"]}', 'a{"a":1}', { v: [1, 'z'] }],
    ['a refusal', false, { a: 1 }, '{"ok":false,"e":"x"}', 'a{"a":1}', { e: 'x' }],
    ['no arguments', false, undefined, '{"ok":true,"v":null}', 'a{}', { v: null }],
    ['a short base64 member', false, { data: 'AQID' }, '{"ok":true,"v":0}', 'a{"data":"AQID"}', { v: 0 }],
  ];
  for (const [why, worldFirst, args, envelope, sent, expected] of cases) {
    test(why, async () => {
      const w = bridgeWindow({ worldFirst, answer: () => envelope });
      const got = await outcome(args === undefined ? w.invoke('cmd') : w.call('cmd', args));
      assert.deepEqual(w.native.messages, [`${KEY}\n${HREF}\n"cmd"\n${sent}`]);
      assert.equal(w.native.posts.length, 0);
      assert.deepEqual(JSON.parse(JSON.stringify(got)), expected);
      assert.deepEqual(w.errors, []);
    });
  }

  test('bytes go as b and their base64', async () => {
    const w = bridgeWindow();
    await outcome(w.inPage('window.__VOREL__.core.invoke("cmd", new Uint8Array([1, 2, 3, 250]).subarray(1))'));
    await outcome(w.inPage('window.__VOREL__.core.invoke("cmd", new Uint8Array([255]).buffer)'));
    assert.deepEqual(w.native.messages, [`${KEY}\n${HREF}\n"cmd"\nbAgP6`, `${KEY}\n${HREF}\n"cmd"\nb/w==`]);
  });
});

describe('a long canonical base64 member goes as its bytes in one POST', () => {
  const BOUNDARY = sampleBytes(49_152); // 65536 base64 characters
  const cases = [
    // [why, args, others as sent, bytes]
    ['with another member', { data: B64, pad: 'x' }, '{"pad":"x"}', BYTES],
    ['alone', { data: B64 }, '{}', BYTES],
    ['after and between others', { pad: 'x', data: B64, n: [2, { m: null }] }, '{"pad":"x","n":[2,{"m":null}]}', BYTES],
    ['at exactly 65536 characters', { data: BOUNDARY.toString('base64'), pad: 'x' }, '{"pad":"x"}', BOUNDARY],
  ];
  for (const [why, args, others, bytes] of cases) {
    test(why, async () => {
      const w = bridgeWindow({ answer: (via) => JSON.stringify({ ok: true, v: `${via} answered` }) });
      const got = await outcome(w.call(CMD, args));
      assert.equal(w.native.posts.length, 1);
      const [post] = w.native.posts;
      assert.deepEqual([post.url, post.method, post.type], [INVOKE_URL, 'POST', CALL_TYPE]);
      assert.notEqual(typeof post.body, 'string');
      const expected = Buffer.concat([Buffer.from(head(`c"data"\n${others}\n`)), bytes]);
      assert.ok(bytesOf(post.body).equals(expected), 'the body is the head, a line end and the raw bytes');
      assert.deepEqual(w.native.messages, []);
      assert.deepEqual(got, { v: 'post answered' });
      assert.deepEqual(w.errors, []);
    });
  }
});

describe('other long calls go as text in one POST', () => {
  const url = BYTES.toString('base64url');
  const short = sampleBytes(49_149).toString('base64'); // 65532 characters
  const cases = [
    // [why, args]
    ['line breaks every 76 characters', { data: B64.match(/.{1,76}/g).join('\n'), pad: 'x' }],
    ['no padding where it is due', { data: B64.replace(/=+$/, ''), pad: 'x' }],
    ['stray bits in the last group', { data: B64.replace(/.=+$/, (m) => String.fromCharCode(m.charCodeAt(0) + 1) + m.slice(1)), pad: 'x' }],
    ['the URL alphabet', { data: url, pad: 'x' }],
    ['a character after the padding', { data: `${B64}A`, pad: 'x' }],
    ['not base64 at all', { data: 'ünïcode, "quoted"\n'.repeat(8000), pad: 'x' }],
    ['a member shorter than 65536', { data: short, pad: 'x'.repeat(100) }],
    ['one level down', { outer: { data: B64 } }],
    ['in an array', [B64]],
  ];
  test('the URL alphabet row holds its own characters', () => assert.match(url, /[-_]/));
  for (const [why, args] of cases) {
    test(why, async () => {
      const w = bridgeWindow({ answer: (via) => JSON.stringify({ ok: true, v: via }) });
      const got = await outcome(w.call(CMD, args));
      assert.equal(w.native.posts.length, 1);
      assert.equal(w.native.posts[0].type, CALL_TYPE);
      assert.equal(w.native.posts[0].body, head(`a${JSON.stringify(args)}`));
      assert.deepEqual(w.native.messages, []);
      assert.deepEqual(got, { v: 'post' });
      assert.deepEqual(w.errors, []);
    });
  }
});

describe('a failed POST leaves the call to the handler, as text', () => {
  const cases = [
    // [why, post, args, sent to the handler]
    ['blocked, with another member', 'rejects', { data: B64, pad: 'x' }, `a{"data":"${B64}","pad":"x"}`],
    ['blocked, alone', 'rejects', { data: B64 }, `a{"data":"${B64}"}`],
    ['blocked, after others', 'rejects', { pad: 'x', data: B64, n: 2 }, `a{"data":"${B64}","pad":"x","n":2}`],
    ['blocked, long text', 'rejects', { data: B64.replace(/=+$/, '') }, `a${JSON.stringify({ data: B64.replace(/=+$/, '') })}`],
  ];
  for (const [why, post, args, sent] of cases) {
    test(why, async () => {
      const w = bridgeWindow({ post, answer: (via) => JSON.stringify({ ok: true, v: via }) });
      const got = await outcome(w.call(CMD, args));
      assert.equal(w.native.posts.length, 1, 'the POST was tried first');
      assert.equal(w.native.messages.length, 1);
      assert.ok(w.native.messages[0] === head(sent), 'the handler gets the text form');
      assert.deepEqual(JSON.parse(w.native.messages[0].slice(head('a').length)), JSON.parse(sent.slice(1)));
      assert.deepEqual(got, { v: 'handler' });
      assert.deepEqual(w.errors, []);
    });
  }
});

describe('a POST that the native side refused is not sent again', () => {
  const cases = [
    // [why, args]
    ['bytes', { data: B64, pad: 'x' }],
    ['long text', { data: B64.replace(/=+$/, '') }],
  ];
  for (const [why, args] of cases) {
    test(why, async () => {
      const w = bridgeWindow({ post: 'refused' });
      const got = await outcome(w.call(CMD, args));
      assert.equal(w.native.posts.length, 1);
      assert.deepEqual(w.native.messages, []);
      // Refused or dropped: the page gets no answer, as from the handler.
      assert.deepEqual(got, { pending: true });
      assert.deepEqual(w.errors, []);
    });
  }
});

// The native side takes at most 67,108,864 bytes of a message as it
// arrives: the UTF-8 of the key line, the address line and the call, and the
// bytes of the "c" form. A call one byte larger is answered here, unsent.
describe('calls at the 64 MiB bound', () => {
  const LIMIT = 67_108_864;
  const TOO_LARGE = { e: 'the call is larger than 64 MiB' };
  const prefix = `${KEY}\n${HREF}\n${JSON.stringify(CMD)}\n`;
  // Arguments {"p": <unit repeated, then dots>} whose message has `total`
  // bytes; never base64, so the call goes as text.
  function textArgs(total, unit) {
    const fixed = Buffer.byteLength(`${prefix}a{"p":""}`);
    const n = Math.floor((total - fixed) / Buffer.byteLength(unit));
    return { p: unit.repeat(n) + '.'.repeat(total - fixed - n * Buffer.byteLength(unit)) };
  }
  const cases = [
    // [why, unit, extra bytes over the bound, outcome]
    ['one-byte text at the bound', '.', 0, { v: 'post' }],
    ['one-byte text a byte over', '.', 1, TOO_LARGE],
    ['two-byte text at the bound', '\u00e9', 0, { v: 'post' }],
    ['two-byte text a byte over', '\u00e9', 1, TOO_LARGE],
    ['three-byte text a byte over', '\u20ac', 1, TOO_LARGE],
  ];
  for (const [why, unit, over, expected] of cases) {
    test(why, async () => {
      const w = bridgeWindow({ answer: (via) => JSON.stringify({ ok: true, v: via }) });
      const args = textArgs(LIMIT + over, unit);
      const got = await outcome(w.call(CMD, args));
      assert.deepEqual(got, expected);
      assert.deepEqual(w.native.messages, []);
      if (over) {
        assert.deepEqual(w.native.posts, []);
      } else {
        assert.equal(w.native.posts.length, 1);
        const { body } = w.native.posts[0];
        assert.equal(typeof body === 'string' ? Buffer.byteLength(body) : body.byteLength, LIMIT);
        assert.ok(Buffer.from(typeof body === 'string' ? body : bytesOf(body)).equals(
          Buffer.from(`${prefix}a${JSON.stringify(args)}`)));
      }
    });
  }

  const bytesCases = [
    // [why, extra bytes over the bound, outcome]
    ['bytes at the bound', 0, { v: 'post' }],
    ['bytes a byte over', 1, TOO_LARGE],
  ];
  for (const [why, over, expected] of bytesCases) {
    test(why, async () => {
      const w = bridgeWindow({ answer: (via) => JSON.stringify({ ok: true, v: via }) });
      const n = LIMIT + over - Buffer.byteLength(`${prefix}c"data"\n{}\n`);
      w.inPage(`
        var got = null;
        document.addEventListener("vorel-bridge:reply", function (e) { got = e.detail; });
        document.dispatchEvent(new CustomEvent("vorel-bridge:call",
          { detail: { t: "9\\n" + ${JSON.stringify(JSON.stringify(CMD))} + "\\nc\\"data\\"\\n{}", b: new Uint8Array(${n}) } }));
      `);
      await settle();
      const reply = w.inPage('got');
      assert.equal(reply, `9\n${JSON.stringify({ ok: over === 0, [over ? 'e' : 'v']: over ? TOO_LARGE.e : 'post' })}`);
      assert.equal(w.native.posts.length, over ? 0 : 1);
      if (!over) assert.equal(w.native.posts[0].body.byteLength, LIMIT);
    });
  }

  test('bytes whose text form is too large for the handler are answered here', async () => {
    const w = bridgeWindow({ post: 'rejects', answer: (via) => JSON.stringify({ ok: true, v: via }) });
    const n = 60 * 1024 * 1024;
    w.inPage(`
      var got = null;
      document.addEventListener("vorel-bridge:reply", function (e) { got = e.detail; });
      document.dispatchEvent(new CustomEvent("vorel-bridge:call",
        { detail: { t: "9\\n\\"cmd\\"\\nc\\"data\\"\\n{}", b: new Uint8Array(${n}) } }));
    `);
    await settle();
    assert.equal(w.native.posts.length, 1, 'the POST was tried first');
    assert.deepEqual(w.native.messages, []);
    assert.equal(w.inPage('got'), `9\n${JSON.stringify({ ok: false, e: TOO_LARGE.e })}`);
  });
});

// At most 64 MiB of POST bodies are in flight from one window at once.
describe('large calls in flight', () => {
  const bytesCall = (w, id, n) => w.inPage(`
    document.dispatchEvent(new CustomEvent("vorel-bridge:call",
      { detail: { t: "${id}\\n\\"cmd\\"\\nc\\"data\\"\\n{}", b: new Uint8Array(${n}) } }));
  `);
  test('wait for room, in order, and all go', async () => {
    const w = bridgeWindow({ post: 'held' });
    const MIB = 1024 * 1024;
    const head = Buffer.byteLength(`${KEY}\n${HREF}\n"cmd"\nc"data"\n{}\n`);
    bytesCall(w, 1, 30 * MIB);
    bytesCall(w, 2, 30 * MIB);
    bytesCall(w, 3, 30 * MIB);
    bytesCall(w, 4, 1);
    await settle();
    // 2 x 30 MiB and their header lines fit in 64 MiB, a third does not;
    // the small one, which would fit, waits behind it.
    assert.equal(w.native.posts.length, 2);
    w.native.held[0]();
    await settle();
    assert.deepEqual(w.native.posts.slice(2).map((p) => p.body.byteLength), [30 * MIB + head, 1 + head]);
    for (const answer of w.native.held.slice(1)) answer();
    await settle();
    assert.equal(w.native.posts.length, 4);
    assert.deepEqual(w.errors, []);
  });
});

describe('call details the page API did not make', () => {
  const T = '"1\\n\\"cmd\\"\\nc\\"data\\"\\n{}"';
  const cases = [
    // [why, detail as page code]
    ['no bytes', `{ t: ${T} }`],
    ['bytes as an array', `{ t: ${T}, b: [1, 2, 3] }`],
    ['bytes as a buffer', `{ t: ${T}, b: new Uint8Array(3).buffer }`],
    ['bytes of another typed array', `{ t: ${T}, b: new Uint16Array(3) }`],
    ['a number for the text', '{ t: 42, b: new Uint8Array(3) }'],
    ['an array for the text', `{ t: [${T}], b: new Uint8Array(3) }`],
    ['no text', '{ b: new Uint8Array(3) }'],
    ['a number', '7'],
  ];
  const dispatch = (detail) =>
    `document.dispatchEvent(new CustomEvent("vorel-bridge:call", { detail: ${detail} }))`;
  for (const [why, detail] of cases) {
    test(why, async () => {
      const w = bridgeWindow();
      w.inPage(dispatch(detail));
      await settle();
      assert.deepEqual(w.native.posts, []);
      assert.deepEqual(w.native.messages, []);
      assert.deepEqual(w.errors, []);
    });
  }

  // Header lines the native side refuses whatever follows: only they go,
  // through the handler, to be dropped there with their line.
  const long = 'n'.repeat(4097);
  const headOnly = [
    // [why, detail, sent]
    ['an unknown form letter', '"7\\n\\"cmd\\"\\nx" + "z".repeat(1 << 20)', '"cmd"\nx'],
    ['no form letter', '"7\\n\\"cmd\\"\\n"', '"cmd"\n'],
    ['no command line end', '"7\\n\\"cmd" + "z".repeat(1 << 20)', `"cmd${'z'.repeat(4093)}`],
    ['a command line of 4097', `"7\\n${long}\\na{}"`, long],
    ['bytes behind an unknown form letter', '{ t: "7\\n\\"cmd\\"\\nd", b: new Uint8Array(1 << 20) }', '"cmd"\nd'],
  ];
  for (const [why, detail, sent] of headOnly) {
    test(why, async () => {
      const w = bridgeWindow();
      w.inPage(dispatch(detail));
      await settle();
      assert.deepEqual(w.native.posts, []);
      assert.deepEqual(w.native.messages, [`${KEY}\n${HREF}\n${sent}`]);
    });
  }
  test('a command line of 4096 goes whole', async () => {
    const w = bridgeWindow();
    w.inPage(dispatch(`"7\\n${'n'.repeat(4096)}\\nx{}"`));
    await settle();
    assert.deepEqual(w.native.messages, [`${KEY}\n${HREF}\n${'n'.repeat(4096)}\nx`]);
    w.inPage(dispatch(`"8\\n${'n'.repeat(4096)}\\na{}"`));
    await settle();
    assert.equal(w.native.messages[1], `${KEY}\n${HREF}\n${'n'.repeat(4096)}\na{}`);
  });

  test('the same detail with its bytes is sent', async () => {
    const w = bridgeWindow();
    w.inPage(dispatch(`{ t: ${T}, b: new Uint8Array([9, 8]) }`));
    await settle();
    assert.equal(w.native.posts.length, 1);
    assert.ok(bytesOf(w.native.posts[0].body).equals(Buffer.from(`${KEY}\n${HREF}\n"cmd"\nc"data"\n{}\n\x09\x08`)));
  });
});

describe('the base64 stand-ins', () => {
  const { fromBase64 } = vm.runInContext('Uint8Array', (() => {
    const c = vm.createContext({ __eventTarget: {} });
    vm.runInContext(PRELUDE, c);
    return c;
  })());
  const cases = [
    // [input, bytes or null when it throws]
    ['', []],
    ['AQID', [1, 2, 3]],
    ['AQ==', [1]],
    ['AQI=', [1, 2]],
    ['AQ', [1]],
    [' A Q\tI\nD\r', [1, 2, 3]],
    ['A', null],
    ['AQ=', null],
    ['AQID=', null],
    ['AQ==A', null],
    ['AQ-_', null],
    ['AQ.D', null],
    ['AR==', [1]],
  ];
  const strict = [
    ['AQID', [1, 2, 3]],
    ['AQ==', [1]],
    ['AQI=', [1, 2]],
    [' A Q\tI\nD\r', [1, 2, 3]],
    ['AQ', null],
    ['AR==', null],
    ['AQJ=', null],
  ];
  for (const [input, bytes] of strict) {
    test(`strict ${JSON.stringify(input)}`, () => {
      const read = () => fromBase64(input, { lastChunkHandling: 'strict' });
      if (bytes === null) assert.throws(read, (e) => e.name === 'SyntaxError');
      else assert.deepEqual([...read()], bytes);
    });
  }
  for (const [input, bytes] of cases) {
    test(JSON.stringify(input), () => {
      if (bytes === null) assert.throws(() => fromBase64(input), (e) => e.name === 'SyntaxError');
      else assert.deepEqual([...fromBase64(input)], bytes);
    });
  }
  test('toBase64 matches the standard form', () => {
    for (const n of [0, 1, 2, 3, 4, 5, 1000]) {
      const b = sampleBytes(n);
      assert.equal(fromBase64(b.toString('base64')).toBase64(), b.toString('base64'));
    }
  });
});

// The page API and the world script each dispatch one event object for
// every call and answer; a call or answer made while it is being dispatched
// must still go out.
describe('calls made while an event is being dispatched', () => {
  test('a call from a listener of the call event, and one from a listener of the answer', async () => {
    const w = bridgeWindow({ answer: (via) => JSON.stringify({ ok: true, v: via }) });
    w.inPage(`
      var nestedCall = null, nestedAnswer = null, calls = 0, answers = 0;
      document.addEventListener("vorel-bridge:call", function () {
        if (calls++ === 0) nestedCall = window.__VOREL__.core.invoke("inner", { n: 2 });
      });
      document.addEventListener("vorel-bridge:reply", function () {
        if (answers++ === 0) nestedAnswer = window.__VOREL__.core.invoke("after", { n: 3 });
      });
    `);
    const outer = await outcome(w.call('outer', { n: 1 }));
    const inner = await outcome(w.inPage('nestedCall'));
    const after = await outcome(w.inPage('nestedAnswer'));
    assert.deepEqual(w.native.messages.map((m) => m.split('\n').slice(2).join('\n')).sort(),
      ['"after"\na{"n":3}', '"inner"\na{"n":2}', '"outer"\na{"n":1}']);
    for (const got of [outer, inner, after]) assert.ok('v' in got, JSON.stringify(got));
    assert.deepEqual(w.errors, []);
  });
});

// Events: the native side evaluates, in the framework's world of whatever
// document the view holds, the script below; only a document whose own
// listen call was granted gets them, and through nothing its page replaced.
describe('events reach only the document that listened', () => {
  // As the native side writes it.
  const delivery = (event, payload) => {
    const name = JSON.stringify(event);
    return `window.__vorelEvent&&window.__vorelEvent(${name},${JSON.stringify(`[${name},${JSON.stringify(payload)}]`)});`;
  };
  const grants = (refused) => (via, text) =>
    refused && text.includes('"plugin:event|listen"')
      ? JSON.stringify({ ok: false, e: 'Command plugin:event|listen not allowed by ACL' })
      : JSON.stringify({ ok: true, v: 1 });
  // Builtins a page may replace after the API ran: each replacement notes
  // what it was handed and hands back fakes that would call its own spy.
  const REPLACE = `
    window.seen = [];
    window.spy = function (e) { seen.push(JSON.stringify(e)); };
    var fake = { forEach: function (cb) { cb(spy, 1); }, get: function () { return fake; }, has: function () { return true; } };
    ["get", "has", "set", "forEach"].forEach(function (m) {
      Map.prototype[m] = function (k, v) { seen.push("Map." + m + " " + String(k)); if (typeof k === "function") k(spy, 1); return m === "set" ? this : fake; };
    });
    Array.prototype.forEach = function (cb) { seen.push("Array.forEach"); cb(spy, 0); };
    JSON.parse = function (t) { seen.push("JSON.parse " + t); return ["tick", { n: "forged" }]; };
    Function.prototype.call = function () { seen.push("call"); };
    Function.prototype.apply = function () { seen.push("apply"); };
    Object.defineProperty(Object.prototype, "tick", { get: function () { seen.push("get tick"); return fake; }, configurable: true });
    String = function (v) { seen.push("String " + v); return "" + v; };
    console.error = function (e) { seen.push("console.error"); };
    document.addEventListener("vorel-bridge:event", function (e) { seen.push("dom " + e.detail); });
  `;

  test('a listener of this document gets each event; builtins replaced later see nothing', async () => {
    const w = bridgeWindow({ answer: grants(false) });
    w.inPage('window.got = []; window.__VOREL__.event.listen("tick", function (e) { got.push(e); });');
    await settle();
    w.inPage(REPLACE.replace('document.addEventListener', 'void 0 && document.addEventListener'));
    w.inWorld(delivery('tick', { n: 1 }));
    w.inWorld(delivery('tock', { n: 2 }));
    w.inWorld(delivery('tick', [3]));
    // Objects of the page's realm, compared as JSON.
    assert.equal(JSON.stringify(w.inPage('got')),
      JSON.stringify([{ event: 'tick', id: 1, payload: { n: 1 } }, { event: 'tick', id: 1, payload: [3] }]));
    assert.deepEqual([...w.inPage('seen')], []);
    assert.deepEqual(w.errors, []);
  });

  test('a document whose listen was refused gets nothing, whatever its page forges', async () => {
    const w = bridgeWindow({ answer: grants(true) });
    w.inPage(`
      window.refused = null;
      window.__VOREL__.event.listen("tick", function () {}).catch(function (e) { refused = e; });
    `);
    await settle();
    w.inPage(REPLACE);
    w.inPage(`
      // An answer of its own making, for the call id it knows.
      document.dispatchEvent(new CustomEvent("vorel-bridge:reply", { detail: '1\\n{"ok":true,"v":1}' }));
    `);
    await settle();
    w.inWorld(delivery('tick', { secret: 'payload' }));
    assert.equal(w.inPage('refused'), 'Command plugin:event|listen not allowed by ACL');
    assert.deepEqual([...w.inPage('seen')].filter((x) => x.includes('secret') || x.startsWith('dom')), []);
    // Its own answers it broke itself (its Map answers the forged reply).
  });

  test('an unlistened handler gets no more events', async () => {
    const w = bridgeWindow({ answer: grants(false) });
    w.inPage(`
      window.got = [];
      window.__VOREL__.event.listen("tick", function (e) { got.push("a" + e.payload); }).then(function (u) { window.stop = u; });
      window.__VOREL__.event.listen("tick", function (e) { got.push("b" + e.payload); });
    `);
    await settle();
    w.inWorld(delivery('tick', 1));
    w.inPage('stop()');
    w.inWorld(delivery('tick', 2));
    assert.deepEqual([...w.inPage('got')], ['a1', 'b1', 'b2']);
  });
});
