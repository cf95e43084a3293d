// A small stand-in for a page's window, enough for the injected script parts:
// location, document, session storage, history, message events, postMessage,
// fetch, a clock, and the shell bridge global.
import { readFileSync } from 'node:fs';
import { dirname, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import vm from 'node:vm';

const scriptsDir = resolve(dirname(fileURLToPath(import.meta.url)), '../../page-scripts');

export const TEST_DOMAIN = 'vorel.localhost';
export const PANEL_URL = 'https://app.vorel.localhost/app/orchid-desk-line?standalone=1&sv=1.0.0.11';

export function scriptText(file, domain = TEST_DOMAIN) {
  return readFileSync(resolve(scriptsDir, file), 'utf8').replaceAll('@VOREL_DOMAIN@', domain);
}

// Lets every pending promise job and timer-free continuation run.
export async function settle(rounds = 20) {
  for (let i = 0; i < rounds; ++i) await new Promise((r) => setImmediate(r));
}

export function memoryStorage(initial = {}) {
  const items = new Map(Object.entries(initial));
  return {
    items,
    getItem: (k) => (items.has(k) ? items.get(k) : null),
    setItem: (k, v) => void items.set(k, String(v)),
    removeItem: (k) => void items.delete(k),
  };
}

export function frameWindow() {
  const posted = [];
  // Posted data is cloned, as postMessage does, into this realm.
  return { posted, postMessage: (data, targetOrigin) => posted.push({ data: structuredClone(data), targetOrigin }) };
}

// A bridge global whose commands answer from `handlers` (cmd -> fn(args)).
// A handler's return value resolves the call; a thrown value rejects it.
// `deferred` commands wait until release(cmd) is called.
export function fakeShell(handlers = {}) {
  const calls = [];
  const waiting = [];
  const invoke = (cmd, args) => {
    // Arguments cross into the shell as plain data.
    calls.push({ cmd, args: structuredClone(args) });
    const run = () => {
      const h = handlers[cmd];
      if (!h) throw `Command ${cmd} not allowed by ACL`;
      return h(args);
    };
    return new Promise((res, rej) => {
      const go = () => {
        try {
          Promise.resolve(run()).then(res, rej);
        } catch (e) {
          rej(e);
        }
      };
      if (shell.deferred.has(cmd)) waiting.push({ cmd, go });
      else go();
    });
  };
  const shell = {
    calls,
    deferred: new Set(),
    global: { core: { invoke } },
    invoke,
    release(cmd) {
      for (let i = 0; i < waiting.length; ) {
        if (waiting[i].cmd === cmd) waiting.splice(i, 1)[0].go();
        else ++i;
      }
    },
    named: (cmd) => calls.filter((c) => c.cmd === cmd),
  };
  return shell;
}

// Builds one document. Options: href, referrer, top (false for a sub-frame),
// storage (an object, or 'throws' for unusable storage), shell (fakeShell or
// null), internals (the framework's internal global), now (ms), fetch.
export function makePage(opts = {}) {
  const url = new URL(opts.href ?? PANEL_URL);
  const listeners = [];
  const posted = [];
  const replaced = [];
  const clock = { now: opts.now ?? 1_700_000_000_000 };

  class PageDate extends Date {
    static now() {
      return clock.now;
    }
  }

  const win = {
    URL,
    URLSearchParams,
    AbortController,
    TextEncoder,
    btoa,
    atob,
    Date: PageDate,
    console,
    document: { referrer: opts.referrer ?? '' },
    history: { replaceState() {}, pushState() {} },
    location: {
      href: url.href,
      origin: url.origin,
      protocol: url.protocol,
      host: url.host,
      hostname: url.hostname,
      pathname: url.pathname,
      search: url.search,
      hash: url.hash,
      replace: (to) => void replaced.push(String(to)),
    },
    addEventListener(type, fn) {
      if (type === 'message') listeners.push(fn);
    },
    removeEventListener() {},
    postMessage(data, targetOrigin) {
      posted.push({ data: structuredClone(data), targetOrigin });
    },
    fetch: opts.fetch ?? (() => Promise.reject(new TypeError('no network in tests'))),
  };
  win.window = win;
  win.self = win;
  win.top = opts.top === false ? { name: 'outer' } : win;
  if (opts.storage === 'throws') {
    Object.defineProperty(win, 'sessionStorage', {
      get() {
        throw new Error('SecurityError: storage is disabled');
      },
    });
  } else {
    win.sessionStorage = opts.storage === undefined ? memoryStorage() : opts.storage;
  }
  if (opts.shell) win.__VOREL__ = opts.shell.global;
  if (opts.internals) win.__VOREL_INTERNALS__ = opts.internals;
  if (opts.globals) Object.assign(win, opts.globals);

  const context = vm.createContext(win);
  // Inside the context the page's window is the context's global proxy.
  const pageWindow = vm.runInContext('globalThis', context);
  return {
    win,
    posted,
    replaced,
    clock,
    listeners,
    run(file, domain) {
      vm.runInContext(scriptText(file, domain), context, { filename: file });
    },
    // Delivers a message event as the browser would; `source` defaults to
    // the page's own window.
    message(data, { origin = url.origin, source = pageWindow } = {}) {
      for (const fn of listeners) fn({ data, origin, source });
    },
  };
}
