import assert from 'node:assert/strict';
import { describe, test } from 'node:test';

import { fakeShell, makePage, settle } from './page_env.mjs';

const FILE = 'mirvok_install_bridge.js';
const STORE = 'https://app.vorel.localhost/app/mirvok-desktop?standalone=1';
const PKG = 'https://dl.vorel.localhost/packages/Tool-1.2.3-x86_64.AppImage';
const MiB = 1 << 20;

// A package server inside the page's fetch: serves `size` bytes in pieces of
// `piece` bytes, advancing the page clock by `msPerPiece` per piece. With
// `gate`, each piece waits for gate.open(); reads are counted.
function packageServer({ size = 0, piece = 64 * 1024, status = 200, contentLength = true, msPerPiece = 0, gate = false } = {}) {
  const server = { requests: [], reads: 0, waiting: [], page: null };
  const bytes = new Uint8Array(size);
  for (let i = 0; i < size; ++i) bytes[i] = (i * 31 + 7) & 0xff;
  server.bytes = bytes;
  server.open = () => server.waiting.splice(0).forEach((go) => go());
  server.fetch = (url, init) => {
    server.requests.push({ url, credentials: init?.credentials, signal: !!init?.signal });
    let at = 0;
    let ctl;
    const stream = new ReadableStream({
      start(c) {
        ctl = c;
        init?.signal?.addEventListener('abort', () => c.error(new DOMException('The operation was aborted.', 'AbortError')));
      },
      pull(c) {
        server.reads += 1;
        return new Promise((resolve) => {
          const give = () => {
            if (init?.signal?.aborted) return resolve();
            server.page.clock.now += msPerPiece;
            if (at >= bytes.length) c.close();
            else {
              c.enqueue(bytes.slice(at, at + piece));
              at += piece;
            }
            resolve();
          };
          if (gate) server.waiting.push(give);
          else give();
        });
      },
    }, { highWaterMark: 0 });
    void ctl;
    const headers = contentLength ? { 'Content-Length': String(size) } : {};
    return Promise.resolve(new Response(status === 204 ? null : stream, { status, headers }));
  };
  return server;
}

function storeShell(overrides = {}) {
  const received = [];
  const shell = fakeShell({
    vorel_mirvok_begin: () => null,
    vorel_mirvok_chunk: (args) => {
      received.push(Buffer.from(args.data, 'base64'));
      return null;
    },
    vorel_mirvok_cancel: () => null,
    vorel_mirvok_install: () => ({ exit: 0, path: '/home/u/Applications/Tool-1.2.3-x86_64.AppImage' }),
    vorel_mirvok_installed: () => [{ name: 'Tool', version: '1.2.3', path: '/home/u/Applications/Tool.AppImage' }],
    vorel_mirvok_launch: () => null,
    ...overrides,
  });
  shell.received = received;
  return shell;
}

function storePage({ href = STORE, shell = storeShell(), server, internals } = {}) {
  const page = makePage({ href, shell: internals ? null : shell, internals, fetch: server?.fetch });
  if (server) server.page = page;
  page.run(FILE);
  return { page, shell, server };
}

const replies = (page) => page.posted.filter((p) => p.data?.vorelMirvokReply === 1).map((p) => p.data);
const states = (page, key = 'k') => replies(page).filter((r) => r.op === 'state' && r.key === key);
const lastState = (page, key) => states(page, key).at(-1);
const cmds = (shell) => shell.calls.map((c) => c.cmd);

function install(page, fields) {
  page.message({ vorelMirvok: 1, op: 'install', key: 'k', url: PKG, ...fields });
}

describe('activation', () => {
  const paths = [
    ['/app/mirvok-desktop', true],
    ['/app/mirvok-desktop/', true],
    ['/app/mirvok-desktop/apps/tool', true],
    ['/app/mirvok-desktop2', false],
    ['/app/Mirvok-desktop', false],
    ['/app/mirvok', false],
    ['/app/orchid-desk-line', false],
    ['/mirvok-desktop', false],
    ['/', false],
  ];
  for (const [path, active] of paths) {
    test(`${path}: ${active ? 'installed' : 'nothing'}`, () => {
      const { page } = storePage({ href: `https://app.vorel.localhost${path}?x=1` });
      assert.deepEqual(page.posted, active
        ? [{ data: { vorelMirvokReply: 1, op: 'hello', ok: true }, targetOrigin: 'https://app.vorel.localhost' }]
        : []);
      assert.equal(page.listeners.length, active ? 1 : 0);
    });
  }

  test('without any bridge global nothing is installed', () => {
    const page = makePage({ href: STORE });
    page.run(FILE);
    assert.equal(page.posted.length, 0);
    assert.equal(page.listeners.length, 0);
  });

  test('the internal global alone is enough, and carries the calls', async () => {
    const calls = [];
    const internals = { invoke: (cmd, args) => { calls.push({ cmd, args }); return Promise.resolve([]); } };
    const { page } = storePage({ internals });
    assert.equal(replies(page)[0].op, 'hello');
    page.message({ vorelMirvok: 1, op: 'installed', id: 3 });
    await settle();
    assert.deepEqual(calls.map((c) => c.cmd), ['vorel_mirvok_installed']);
    assert.deepEqual(replies(page).at(-1), { vorelMirvokReply: 1, op: 'installed', id: 3, apps: [] });
  });
});

describe('requests', () => {
  test('hello is answered at any time', () => {
    const { page } = storePage();
    page.message({ vorelMirvok: 1, op: 'hello' });
    assert.deepEqual(replies(page), [
      { vorelMirvokReply: 1, op: 'hello', ok: true },
      { vorelMirvokReply: 1, op: 'hello', ok: true },
    ]);
  });

  const ignored = [
    ['marker as a text', { vorelMirvok: '1', op: 'hello' }, {}],
    ['marker 2', { vorelMirvok: 2, op: 'hello' }, {}],
    ['no marker', { op: 'hello' }, {}],
    ['the bridge\'s own reply', { vorelMirvokReply: 1, op: 'hello', ok: true }, {}],
    ['another frame', { vorelMirvok: 1, op: 'hello' }, { source: { postMessage() {} } }],
    ['no source', { vorelMirvok: 1, op: 'hello' }, { source: null }],
    ['unknown op', { vorelMirvok: 1, op: 'uninstall', path: '/x' }, {}],
    ['null data', null, {}],
  ];
  for (const [why, data, from] of ignored) {
    test(`ignored: ${why}`, async () => {
      const { page, shell } = storePage();
      page.message(data, from);
      await settle();
      assert.equal(replies(page).length, 1, 'only the greeting at load');
      assert.equal(shell.calls.length, 0);
    });
  }

  const installed = [
    ['the shell\'s list', storeShell(), [{ name: 'Tool', version: '1.2.3', path: '/home/u/Applications/Tool.AppImage' }]],
    ['a failing list', storeShell({ vorel_mirvok_installed: () => { throw 'no home'; } }), []],
    ['no answer', storeShell({ vorel_mirvok_installed: () => null }), []],
  ];
  for (const [why, shell, apps] of installed) {
    test(`installed: ${why}`, async () => {
      const { page } = storePage({ shell });
      page.message({ vorelMirvok: 1, op: 'installed', id: 'q1' });
      await settle();
      assert.deepEqual(shell.calls, [{ cmd: 'vorel_mirvok_installed', args: {} }]);
      assert.deepEqual(replies(page).at(-1), { vorelMirvokReply: 1, op: 'installed', id: 'q1', apps });
    });
  }

  const launches = [
    ['a path', { path: '/home/u/Applications/Tool.AppImage' }, '/home/u/Applications/Tool.AppImage', null],
    ['no path', {}, '', null],
    ['a number', { path: 5 }, '5', null],
    ['a refused path', { path: '/usr/bin/other' }, '/usr/bin/other', 'not a Vorel program'],
  ];
  for (const [why, fields, sent, error] of launches) {
    test(`launch: ${why}`, async () => {
      const shell = storeShell({ vorel_mirvok_launch: () => { if (error) throw error; return null; } });
      const { page } = storePage({ shell });
      page.message({ vorelMirvok: 1, op: 'launch', id: 9, ...fields });
      await settle();
      assert.deepEqual(shell.calls, [{ cmd: 'vorel_mirvok_launch', args: { path: sent } }]);
      const expected = { vorelMirvokReply: 1, op: 'launched', id: 9 };
      if (error) expected.error = error;
      assert.deepEqual(replies(page).at(-1), expected);
    });
  }
});

describe('install address test', () => {
  const cases = [
    ['the bare domain', 'https://vorel.localhost/x.AppImage', true],
    ['a subdomain', 'https://dl.vorel.localhost/a/b.deb', true],
    ['a deep subdomain with a hyphen', 'https://eu-1.cdn.vorel.localhost/x', true],
    ['letters in capitals', 'HTTPS://DL.Vorel.LOCALHOST/x', true],
    ['plain http', 'http://dl.vorel.localhost/x', false],
    ['a port', 'https://dl.vorel.localhost:443/x', false],
    ['no path', 'https://dl.vorel.localhost', false],
    ['a query straight after the host', 'https://dl.vorel.localhost?x=/y', false],
    ['a name glued to the domain', 'https://evilvorel.localhost/x', false],
    ['the domain as a prefix', 'https://vorel.localhost.evil.example/x', false],
    ['the domain as user info', 'https://vorel.localhost@evil.example/x', false],
    ['user info on the domain', 'https://user@dl.vorel.localhost/x', false],
    ['the domain in the path', 'https://evil.example/vorel.localhost/x', false],
    ['a backslash after the host', 'https://dl.vorel.localhost\\@evil.example/x', false],
    ['an underscore label', 'https://a_b.vorel.localhost/x', false],
    ['an empty label', 'https://.vorel.localhost/x', false],
    ['an encoded dot', 'https://dl%2Evorel.localhost/x', false],
    ['a leading blank', ' https://dl.vorel.localhost/x', false],
    ['a trailing-dot host', 'https://dl.vorel.localhost./x', false],
    ['a relative address', '/packages/x.deb', false],
    ['a data address', 'data:application/octet-stream,https://vorel.localhost/', false],
    ['no url', undefined, false],
  ];
  for (const [why, url, ok] of cases) {
    test(`${why}: ${ok ? 'fetched' : 'refused'}`, async () => {
      const server = packageServer({ size: 10 });
      const { page, shell } = storePage({ server });
      install(page, { url });
      await settle();
      if (ok) {
        assert.equal(server.requests.length, 1);
        assert.equal(lastState(page).state, 'installed');
      } else {
        assert.deepEqual(states(page), [{ vorelMirvokReply: 1, op: 'state', key: 'k', state: 'failed', reason: 'not a Vorel address' }]);
        assert.equal(server.requests.length, 0);
        assert.equal(shell.calls.length, 0, 'a refused address calls no command');
      }
    });
  }

  test('the domain comes from the build', async () => {
    const server = packageServer({ size: 10 });
    const page = makePage({ href: STORE, shell: storeShell(), fetch: server.fetch });
    server.page = page;
    page.run(FILE, 'other.example');
    install(page, { url: PKG });
    install(page, { key: 'o', url: 'https://dl.other.example/x.deb' });
    await settle();
    assert.equal(lastState(page).reason, 'not a Vorel address');
    assert.equal(lastState(page, 'o').state, 'installed');
  });
});

describe('install job', () => {
  test('a package goes through every state, with the page\'s cookies', async () => {
    const server = packageServer({ size: 3 * MiB + 5, msPerPiece: 100 });
    const { page, shell } = storePage({ server });
    install(page, { size: 3 * MiB + 5, kind: 'AppImage' });
    await settle(200);
    assert.deepEqual(server.requests, [{ url: PKG, credentials: 'include', signal: true }]);
    assert.deepEqual(states(page).map((s) => s.state), ['downloading', 'verifying', 'installing', 'installed']);
    assert.deepEqual(lastState(page), {
      vorelMirvokReply: 1, op: 'state', key: 'k', state: 'installed',
      path: '/home/u/Applications/Tool-1.2.3-x86_64.AppImage',
    });
    assert.deepEqual(shell.calls[0], { cmd: 'vorel_mirvok_begin', args: { filename: 'Tool-1.2.3-x86_64.AppImage', total: 3 * MiB + 5 } });
    assert.deepEqual(cmds(shell), ['vorel_mirvok_begin', 'vorel_mirvok_chunk', 'vorel_mirvok_chunk', 'vorel_mirvok_install']);
    assert.deepEqual(shell.calls.at(-1).args, { kind: 'AppImage' });
    assert.deepEqual(Buffer.concat(shell.received), Buffer.from(server.bytes));
    const progress = replies(page).filter((r) => r.op === 'progress');
    assert.deepEqual(progress.at(-1), { vorelMirvokReply: 1, op: 'progress', key: 'k', received: 3 * MiB + 5, total: 3 * MiB + 5, rate: 0 });
    // 49 pieces of 100 ms: a progress reply every 5 pieces.
    assert.equal(progress.length, 9 + 1);
    assert.deepEqual(progress[0], { vorelMirvokReply: 1, op: 'progress', key: 'k', received: 5 * 65536, total: 3 * MiB + 5, rate: 5 * 65536 * 1000 / 500 });
    for (const p of progress.slice(0, -1)) assert.equal(p.rate, 5 * 65536 * 2);
  });

  test('5 MiB without a length or size arrives as chunks of 2, 2 and 1 MiB', async () => {
    const server = packageServer({ size: 5 * MiB, contentLength: false });
    const { page, shell } = storePage({ server });
    install(page, {});
    await settle(300);
    assert.deepEqual(shell.calls[0].args, { filename: 'Tool-1.2.3-x86_64.AppImage', total: null });
    assert.deepEqual(shell.received.map((b) => b.length), [2 * MiB, 2 * MiB, MiB]);
    assert.deepEqual(Buffer.concat(shell.received), Buffer.from(server.bytes));
    const final = replies(page).filter((r) => r.op === 'progress').at(-1);
    assert.equal(final.total, 5 * MiB);
    assert.equal(final.received, 5 * MiB);
    assert.deepEqual(shell.calls.at(-1), { cmd: 'vorel_mirvok_install', args: { kind: null } });
  });

  test('reading pauses while a chunk is in flight', async () => {
    const server = packageServer({ size: 3 * MiB, piece: MiB });
    const shell = storeShell();
    shell.deferred.add('vorel_mirvok_chunk');
    const { page } = storePage({ server, shell });
    install(page, {});
    await settle();
    assert.equal(shell.named('vorel_mirvok_chunk').length, 1);
    const readsWhileWaiting = server.reads;
    await settle();
    assert.equal(server.reads, readsWhileWaiting);
    shell.release('vorel_mirvok_chunk');
    await settle();
    shell.release('vorel_mirvok_chunk');
    await settle();
    assert.equal(lastState(page).state, 'installed');
    assert.deepEqual(shell.received.map((b) => b.length), [2 * MiB, MiB]);
  });

  const sizes = [
    // [why, received, size, passes]
    ['exact', 10000, 10000, true],
    ['4096 fewer', 10000, 14096, true],
    ['4096 more', 14096, 10000, true],
    ['4097 fewer', 10000, 14097, false],
    ['4097 more', 14097, 10000, false],
    ['size 0 skips the test', 10000, 0, true],
    ['size absent skips the test', 10000, undefined, true],
  ];
  for (const [why, size, catalogue, passes] of sizes) {
    test(`catalogue size: ${why}`, async () => {
      const server = packageServer({ size, contentLength: false });
      const { page, shell } = storePage({ server });
      install(page, { size: catalogue });
      await settle();
      if (passes) {
        assert.equal(lastState(page).state, 'installed');
      } else {
        assert.deepEqual(states(page).map((s) => s.state), ['downloading', 'verifying', 'failed']);
        assert.equal(lastState(page).reason, 'size differs from the catalogue');
        assert.deepEqual(cmds(shell).slice(-1), ['vorel_mirvok_cancel']);
        assert.ok(!cmds(shell).includes('vorel_mirvok_install'));
      }
      assert.equal(shell.calls[0].args.total, catalogue || null);
    });
  }

  const failures = [
    // [why, server options, shell overrides, reason]
    ['a download answered 404', { status: 404 }, {}, 'download 404'],
    ['a download without a body', { status: 204 }, {}, 'download 204'],
    ['begin refused', {}, { vorel_mirvok_begin: () => { throw 'bad file name'; } }, 'bad file name'],
    ['a chunk refused', { size: 3 * MiB }, { vorel_mirvok_chunk: () => { throw 'vorel_mirvok_chunk: no download in progress'; } }, 'vorel_mirvok_chunk: no download in progress'],
    ['install refused', {}, { vorel_mirvok_install: () => { throw 'unsupported installer kind'; } }, 'unsupported installer kind'],
    ['install exit 1', {}, { vorel_mirvok_install: () => ({ exit: 1 }) }, 'installer exit 1'],
    ['install killed', {}, { vorel_mirvok_install: () => ({ exit: -1 }) }, 'installer exit -1'],
    ['install without an answer', {}, { vorel_mirvok_install: () => null }, 'installer exit ?'],
  ];
  for (const [why, serverOpts, overrides, reason] of failures) {
    test(`fails: ${why}`, async () => {
      const server = packageServer({ size: 1000, ...serverOpts });
      const shell = storeShell(overrides);
      const { page } = storePage({ server, shell });
      install(page, {});
      await settle(100);
      assert.deepEqual(lastState(page), { vorelMirvokReply: 1, op: 'state', key: 'k', state: 'failed', reason });
      const exitFailure = reason.startsWith('installer exit');
      assert.equal(shell.named('vorel_mirvok_cancel').length, exitFailure ? 0 : 1);
    });
  }

  test('a network failure reports the page\'s own message', async () => {
    const shell = storeShell();
    const page = makePage({ href: STORE, shell, fetch: () => Promise.reject(new TypeError('Load failed')) });
    page.run(FILE);
    install(page, {});
    await settle();
    assert.deepEqual(states(page).map((s) => [s.state, s.reason]), [['downloading', undefined], ['failed', 'Load failed']]);
    assert.deepEqual(cmds(shell), ['vorel_mirvok_cancel']);
  });

  test('no shell reachable: failed with "no shell"', async () => {
    const server = packageServer({ size: 10 });
    const { page } = storePage({ server });
    delete page.win.__VOREL__;
    install(page, {});
    await settle();
    assert.deepEqual(lastState(page), { vorelMirvokReply: 1, op: 'state', key: 'k', state: 'failed', reason: 'no shell' });
  });

  test('an installed answer without a path gives the empty path', async () => {
    const server = packageServer({ size: 10 });
    const { page } = storePage({ server, shell: storeShell({ vorel_mirvok_install: () => ({ exit: 0 }) }) });
    install(page, {});
    await settle();
    assert.equal(lastState(page).path, '');
  });

  const names = [
    ['query and a slash in it', 'https://dl.vorel.localhost/p/Tool.AppImage?sig=a/b', 'Tool.AppImage'],
    ['percent escapes', 'https://dl.vorel.localhost/p/My%20Tool_1.0.deb', 'My Tool_1.0.deb'],
    ['an encoded slash', 'https://dl.vorel.localhost/p/a%2Fb.deb', 'a/b.deb'],
    ['a trailing slash', 'https://dl.vorel.localhost/p/', 'k.exe'],
    ['the bare host', 'https://dl.vorel.localhost/', 'k.exe'],
    ['a query right after the slash', 'https://dl.vorel.localhost/p/?name=x.deb', 'k.exe'],
  ];
  for (const [why, url, filename] of names) {
    test(`file name: ${why}`, async () => {
      const server = packageServer({ size: 10 });
      const { page, shell } = storePage({ server });
      install(page, { url });
      await settle();
      assert.equal(shell.calls[0].args.filename, filename);
    });
  }

  test('file name with a broken escape fails before any command', async () => {
    const server = packageServer({ size: 10 });
    const { page, shell } = storePage({ server });
    install(page, { url: 'https://dl.vorel.localhost/p/100%.deb' });
    await settle();
    assert.deepEqual(states(page).map((s) => s.state), ['failed']);
    assert.equal(shell.calls.length, 0);
    assert.equal(server.requests.length, 0);
  });
});

describe('cancel', () => {
  test('during the download: cancelled, the slot emptied, no install', async () => {
    const server = packageServer({ size: 1 * MiB, gate: true });
    const { page, shell } = storePage({ server });
    install(page, {});
    await settle();
    server.open();
    await settle();
    page.message({ vorelMirvok: 1, op: 'cancel', key: 'k' });
    await settle();
    assert.deepEqual(states(page).map((s) => s.state), ['downloading', 'cancelled']);
    assert.equal(lastState(page).reason, 'The operation was aborted.');
    assert.deepEqual(cmds(shell), ['vorel_mirvok_begin', 'vorel_mirvok_cancel']);
    // The job is gone: a second cancel changes nothing.
    page.message({ vorelMirvok: 1, op: 'cancel', key: 'k' });
    await settle();
    assert.equal(states(page).length, 2);
  });

  test('without an abort controller the flag stops the job at its next piece', async () => {
    const server = packageServer({ size: 1 * MiB, gate: true });
    const shell = storeShell();
    const page = makePage({ href: STORE, shell, fetch: server.fetch, globals: { AbortController: undefined } });
    server.page = page;
    page.run(FILE);
    install(page, {});
    await settle();
    server.open();
    await settle();
    page.message({ vorelMirvok: 1, op: 'cancel', key: 'k' });
    server.open();
    await settle();
    assert.deepEqual(lastState(page), { vorelMirvokReply: 1, op: 'state', key: 'k', state: 'cancelled', reason: 'cancelled' });
    assert.deepEqual(cmds(shell), ['vorel_mirvok_begin', 'vorel_mirvok_cancel']);
  });

  test('after the body: the job goes on, but a later failure reads as cancelled', async () => {
    const server = packageServer({ size: 1000 });
    const shell = storeShell({ vorel_mirvok_install: () => { throw 'incomplete download'; } });
    shell.deferred.add('vorel_mirvok_install');
    const { page } = storePage({ server, shell });
    install(page, {});
    await settle();
    assert.equal(lastState(page).state, 'installing');
    page.message({ vorelMirvok: 1, op: 'cancel', key: 'k' });
    shell.release('vorel_mirvok_install');
    await settle();
    assert.deepEqual(lastState(page), { vorelMirvokReply: 1, op: 'state', key: 'k', state: 'cancelled', reason: 'incomplete download' });
  });

  test('after the body, a successful install still reports installed', async () => {
    const server = packageServer({ size: 1000 });
    const shell = storeShell();
    shell.deferred.add('vorel_mirvok_install');
    const { page } = storePage({ server, shell });
    install(page, {});
    await settle();
    page.message({ vorelMirvok: 1, op: 'cancel', key: 'k' });
    shell.release('vorel_mirvok_install');
    await settle();
    assert.equal(lastState(page).state, 'installed');
  });

  test('a cancel of an unknown key does nothing', async () => {
    const { page, shell } = storePage();
    page.message({ vorelMirvok: 1, op: 'cancel', key: 'nope' });
    await settle();
    assert.equal(shell.calls.length, 0);
    assert.equal(replies(page).length, 1);
  });

  test('a job replaced under the same key does not remove its successor', async () => {
    const second = packageServer({ size: 1000, gate: true });
    let failFirst;
    let fetches = 0;
    const fetch = (url, init) => {
      fetches += 1;
      if (fetches === 1) return new Promise((resolve) => { failFirst = () => resolve(new Response(null, { status: 404 })); });
      return second.fetch(url, init);
    };
    const shell = storeShell();
    const page = makePage({ href: STORE, shell, fetch });
    second.page = page;
    page.run(FILE);
    install(page, {});
    install(page, {});
    await settle();
    failFirst();
    await settle();
    assert.equal(lastState(page).reason, 'download 404');
    // The key now belongs to the second job, which a cancel still reaches.
    page.message({ vorelMirvok: 1, op: 'cancel', key: 'k' });
    await settle();
    assert.deepEqual(states(page).map((s) => s.state), ['downloading', 'downloading', 'failed', 'cancelled']);
  });
});
