import assert from 'node:assert/strict';
import { describe, test } from 'node:test';

import { fakeShell, frameWindow, makePage, settle } from './page_env.mjs';

const FILE = 'speech_bridge.js';
const PAGE = 'https://app.vorel.localhost/app/orchid-desk-line?standalone=1';

function speechPage({ available = true, href = PAGE, shell } = {}) {
  shell ??= fakeShell({ tts_available: () => available, tts_speak: () => null, tts_stop: () => null });
  const page = makePage({ href, shell });
  page.run(FILE);
  return { page, shell };
}

const pongs = (posted) => posted.filter((p) => p.data && p.data.type === 'vorel.tts.pong');

describe('trusted origins', () => {
  const cases = [
    ['the page itself', 'https://app.vorel.localhost', true],
    ['the bare domain', 'https://vorel.localhost', true],
    ['a deep subdomain', 'https://a.b.vorel.localhost', true],
    ['a subdomain in capitals', 'https://CDN.VOREL.LOCALHOST', true],
    ['another port and plain http', 'http://play.vorel.localhost:8443', true],
    ['localhost on another port', 'http://localhost:5173', true],
    ['loopback address', 'http://127.0.0.1:9000', true],
    ['name glued to the domain', 'https://evilvorel.localhost', false],
    ['domain as a prefix label', 'https://vorel.localhost.evil.example', false],
    ['domain with a trailing dot', 'https://vorel.localhost.', false],
    ['domain as user info', 'https://vorel.localhost@evil.example', false],
    ['domain in the path', 'https://evil.example/vorel.localhost', false],
    ['lookalike with a hyphen', 'https://vorel-localhost', false],
    ['localhost as a subdomain', 'https://localhost.evil.example', false],
    ['other loopback address', 'http://127.0.0.2', false],
    ['ipv6 loopback', 'http://[::1]:8080', false],
    ['opaque origin', 'null', false],
    ['empty origin', '', false],
    ['not an address', 'vorel.localhost', false],
  ];
  for (const [why, origin, trusted] of cases) {
    test(`${why}: ${origin || '(empty)'}`, async () => {
      const { page, shell } = speechPage();
      const frame = frameWindow();
      page.message({ type: 'vorel.tts.ping' }, { origin, source: frame });
      await settle();
      assert.equal(frame.posted.length, trusted ? 1 : 0);
      assert.equal(shell.named('tts_available').length, trusted ? 1 : 0, 'untrusted messages start no probe');
      if (trusted) assert.deepEqual(frame.posted[0], { data: { type: 'vorel.tts.pong' }, targetOrigin: origin });
    });
  }

  test('the domain comes from the build, not from the page', async () => {
    const shell = fakeShell({ tts_available: () => true });
    const page = makePage({ href: 'https://app.other.example/app/x', shell });
    page.run(FILE, 'other.example');
    const frame = frameWindow();
    page.message({ type: 'vorel.tts.ping' }, { origin: 'https://vorel.localhost', source: frame });
    page.message({ type: 'vorel.tts.ping' }, { origin: 'https://cdn.other.example', source: frame });
    await settle();
    assert.equal(frame.posted.length, 1);
  });
});

describe('ping', () => {
  test('answered with one pong to the page window when speech is available', async () => {
    const { page, shell } = speechPage();
    page.message({ type: 'vorel.tts.ping' });
    await settle();
    assert.deepEqual(page.posted, [{ data: { type: 'vorel.tts.pong' }, targetOrigin: 'https://app.vorel.localhost' }]);
    // The pong comes back as a message of the page's own; it is not answered.
    page.message(page.posted[0].data);
    await settle();
    assert.equal(page.posted.length, 1);
    assert.deepEqual(shell.calls, [{ cmd: 'tts_available', args: {} }]);
  });

  test('an event without a source gets its pong in the page window', async () => {
    const { page } = speechPage();
    page.message({ type: 'vorel.tts.ping' }, { source: null });
    await settle();
    assert.equal(pongs(page.posted).length, 1);
  });

  test('an opaque origin is answered with the wildcard target', async () => {
    const { page } = speechPage({ href: 'about:blank' });
    const frame = frameWindow();
    page.message({ type: 'vorel.tts.ping' }, { origin: 'null', source: frame });
    await settle();
    assert.deepEqual(frame.posted, [{ data: { type: 'vorel.tts.pong' }, targetOrigin: '*' }]);
  });

  const silent = [
    ['speech unavailable', { tts_available: () => false }],
    ['the window may not call the command', {}],
    ['the command fails', { tts_available: () => { throw 'no tts backend'; } }],
  ];
  for (const [why, handlers] of silent) {
    test(`no pong, now or later, when ${why}`, async () => {
      const shell = fakeShell(handlers);
      const { page } = speechPage({ shell });
      page.message({ type: 'vorel.tts.ping' });
      await settle();
      page.message({ type: 'vorel.tts.ping' });
      page.message({ type: 'vorel.tts.speak', text: 'hello' });
      await settle();
      assert.equal(page.posted.length, 0);
      assert.equal(shell.calls.length, 1, 'the probe runs once per document');
    });
  }

  const noBridge = [
    ['no bridge global', undefined],
    ['no core member', {}],
    ['no invoke function', { core: {} }],
    ['invoke throws at once', { core: { invoke: () => { throw new Error('boom'); } } }],
    ['invoke gives no promise', { core: { invoke: () => true } }],
  ];
  for (const [why, global] of noBridge) {
    test(`silent with ${why}`, async () => {
      const page = makePage({ href: PAGE, globals: { __VOREL__: global } });
      page.run(FILE);
      page.message({ type: 'vorel.tts.ping' });
      page.message({ type: 'vorel.tts.speak', text: 'hi' });
      await settle();
      assert.equal(page.posted.length, 0);
    });
  }

  test('a second ping before the answer gets nothing; the first gets its pong', async () => {
    const shell = fakeShell({ tts_available: () => true });
    shell.deferred.add('tts_available');
    const { page } = speechPage({ shell });
    page.message({ type: 'vorel.tts.ping' });
    page.message({ type: 'vorel.tts.ping' });
    await settle();
    assert.equal(page.posted.length, 0);
    shell.release('tts_available');
    await settle();
    assert.equal(pongs(page.posted).length, 1);
    assert.equal(shell.named('tts_available').length, 1);
  });

  test('a frame gets its pong in its own window', async () => {
    const { page } = speechPage();
    const frame = frameWindow();
    page.message({ type: 'vorel.tts.ping' }, { origin: 'https://games.vorel.localhost', source: frame });
    await settle();
    assert.equal(page.posted.length, 0);
    assert.deepEqual(frame.posted, [{ data: { type: 'vorel.tts.pong' }, targetOrigin: 'https://games.vorel.localhost' }]);
  });

  test('a frame that cannot be posted to is ignored', async () => {
    const { page } = speechPage();
    const gone = { postMessage() { throw new Error('detached'); } };
    page.message({ type: 'vorel.tts.ping' }, { source: gone });
    await settle();
    page.message({ type: 'vorel.tts.ping' });
    await settle();
    assert.equal(pongs(page.posted).length, 1);
  });
});

describe('speak', () => {
  async function spoken(message) {
    const { page, shell } = speechPage();
    page.message({ type: 'vorel.tts.speak', ...message });
    await settle();
    return shell.named('tts_speak').map((c) => c.args);
  }

  const cases = [
    ['defaults', { text: 'salam' }, { text: 'salam', lang: 'fa-IR', rate: 1.0 }],
    ['text trimmed', { text: ' \n\u00a0salam\u3000\t' }, { text: 'salam', lang: 'fa-IR', rate: 1.0 }],
    ['empty lang passed', { text: 'a', lang: '' }, { text: 'a', lang: '', rate: 1.0 }],
    ['lang passed', { text: 'a', lang: 'en-US' }, { text: 'a', lang: 'en-US', rate: 1.0 }],
    ['lang not a text', { text: 'a', lang: 7 }, { text: 'a', lang: 'fa-IR', rate: 1.0 }],
    ['lang null', { text: 'a', lang: null }, { text: 'a', lang: 'fa-IR', rate: 1.0 }],
    ['rate 2', { text: 'a', rate: 2 }, { text: 'a', lang: 'fa-IR', rate: 2 }],
    ['rate 0.25', { text: 'a', rate: 0.25 }, { text: 'a', lang: 'fa-IR', rate: 0.25 }],
    ['rate 0', { text: 'a', rate: 0 }, { text: 'a', lang: 'fa-IR', rate: 1.0 }],
    ['rate -1', { text: 'a', rate: -1 }, { text: 'a', lang: 'fa-IR', rate: 1.0 }],
    ['rate 2.5', { text: 'a', rate: 2.5 }, { text: 'a', lang: 'fa-IR', rate: 1.0 }],
    ['rate as text', { text: 'a', rate: '1.5' }, { text: 'a', lang: 'fa-IR', rate: 1.0 }],
    ['rate NaN', { text: 'a', rate: NaN }, { text: 'a', lang: 'fa-IR', rate: 1.0 }],
  ];
  for (const [why, message, expected] of cases) {
    test(why, async () => assert.deepEqual(await spoken(message), [expected]));
  }

  const ignored = [
    ['blank text', { text: ' \t\n ' }],
    ['empty text', { text: '' }],
    ['text not a text', { text: 42 }],
    ['text missing', {}],
  ];
  for (const [why, message] of ignored) {
    test(`ignored: ${why}`, async () => assert.deepEqual(await spoken(message), []));
  }

  test('a long text passes its first 400 code units, trimmed', async () => {
    const text = '  ' + 'x'.repeat(398) + 'yyy'.repeat(100);
    const [args] = await spoken({ text });
    assert.equal(args.text, 'x'.repeat(398));
    const [plain] = await spoken({ text: 'a'.repeat(600) });
    assert.equal(plain.text.length, 400);
  });

  test('a cut through a surrogate pair drops the lone half', async () => {
    const [odd] = await spoken({ text: 'a' + '\u{1F600}'.repeat(300) });
    assert.equal(odd.text.length, 399);
    assert.ok(odd.text.isWellFormed());
    const [even] = await spoken({ text: '\u{1F600}'.repeat(300) });
    assert.equal(even.text.length, 400);
  });

  test('a speak before any ping starts the probe and speaks', async () => {
    const { page, shell } = speechPage();
    page.message({ type: 'vorel.tts.speak', text: 'one' });
    await settle();
    assert.deepEqual(shell.calls.map((c) => c.cmd), ['tts_available', 'tts_speak']);
    assert.equal(page.posted.length, 0, 'no message goes back');
  });

  test('a speak while the first probe waits is dropped', async () => {
    const shell = fakeShell({ tts_available: () => true, tts_speak: () => null });
    shell.deferred.add('tts_available');
    const { page } = speechPage({ shell });
    page.message({ type: 'vorel.tts.speak', text: 'first' });
    page.message({ type: 'vorel.tts.speak', text: 'second' });
    await settle();
    shell.release('tts_available');
    await settle();
    assert.deepEqual(shell.named('tts_speak').map((c) => c.args.text), ['first']);
  });

  test('a refused speak is not observed', async () => {
    const shell = fakeShell({ tts_available: () => true, tts_speak: () => { throw 'spd-say failed'; } });
    const { page } = speechPage({ shell });
    page.message({ type: 'vorel.tts.speak', text: 'x' });
    await settle();
    page.message({ type: 'vorel.tts.ping' });
    await settle();
    assert.equal(shell.named('tts_speak').length, 1);
    assert.equal(pongs(page.posted).length, 1, 'speech stays available after a refusal');
  });
});

describe('stop', () => {
  test('does nothing before the probe has answered true, and starts no probe', async () => {
    const shell = fakeShell({ tts_available: () => true, tts_stop: () => null });
    shell.deferred.add('tts_available');
    const { page } = speechPage({ shell });
    page.message({ type: 'vorel.tts.stop' });
    assert.equal(shell.calls.length, 0);
    page.message({ type: 'vorel.tts.ping' });
    page.message({ type: 'vorel.tts.stop' });
    shell.release('tts_available');
    await settle();
    assert.deepEqual(shell.calls.map((c) => c.cmd), ['tts_available']);
    page.message({ type: 'vorel.tts.stop' });
    await settle();
    assert.deepEqual(shell.named('tts_stop'), [{ cmd: 'tts_stop', args: {} }]);
  });

  test('does nothing once the probe answered false', async () => {
    const { page, shell } = speechPage({ available: false });
    page.message({ type: 'vorel.tts.ping' });
    await settle();
    page.message({ type: 'vorel.tts.stop' });
    await settle();
    assert.equal(shell.named('tts_stop').length, 0);
  });
});

describe('messages that are not for the bridge', () => {
  const cases = [
    ['a text', 'vorel.tts.ping'],
    ['null', null],
    ['no type', {}],
    ['type not a text', { type: 5 }],
    ['other protocol', { type: 'vorel.other.ping' }],
    ['prefix in the middle', { type: 'x.vorel.tts.ping' }],
    ['unknown speech type', { type: 'vorel.tts.pause' }],
    ['the pong itself', { type: 'vorel.tts.pong' }],
  ];
  for (const [why, data] of cases) {
    test(why, async () => {
      const { page, shell } = speechPage();
      page.message(data);
      await settle();
      assert.equal(shell.calls.length, 0);
      assert.equal(page.posted.length, 0);
    });
  }

  test('an untrusted speak starts nothing', async () => {
    const { page, shell } = speechPage();
    page.message({ type: 'vorel.tts.speak', text: 'x' }, { origin: 'https://evil.example' });
    await settle();
    assert.equal(shell.calls.length, 0);
  });
});

describe('installation', () => {
  test('sets its globals, listens, and sends nothing', () => {
    const { page, shell } = speechPage();
    assert.equal(page.win.__VOREL_DESKTOP_BRIDGE_INSTALLED__, true);
    assert.equal(page.win.__VOREL_DESKTOP__, true);
    assert.equal(page.listeners.length, 1);
    assert.equal(shell.calls.length, 0);
    assert.equal(page.posted.length, 0);
  });

  test('a second copy in the same document does nothing', async () => {
    const { page } = speechPage();
    page.run(FILE);
    assert.equal(page.listeners.length, 1);
    page.message({ type: 'vorel.tts.ping' });
    await settle();
    assert.equal(pongs(page.posted).length, 1);
  });
});
