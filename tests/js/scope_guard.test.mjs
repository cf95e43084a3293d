import assert from 'node:assert/strict';
import { describe, test } from 'node:test';

import { PANEL_URL, makePage, memoryStorage } from './page_env.mjs';

const FILE = 'scope_guard.js';
const H = 'https://app.vorel.localhost';
const START = PANEL_URL;
const START_WRITTEN = new URL(START).href;

function scopeTargetFn() {
  const page = makePage({ href: 'https://elsewhere.example/' });
  page.run(FILE);
  return page.win.__vlScopeTarget;
}

describe('scopeTarget', () => {
  const scopeTarget = scopeTargetFn();
  const back = START_WRITTEN;
  const cases = [
    // [why, start, here, referrer, expected]
    ['root page', START, `${H}/`, '', back],
    ['root page without the slash', START, H, '', back],
    ['index.html', START, `${H}/index.html`, '', back],
    ['index.htm', START, `${H}/index.htm`, '', back],
    ['home', START, `${H}/home`, '', back],
    ['root page with a fragment', START, `${H}/#top`, '', back],
    ['root page with an unrelated query', START, `${H}/?lang=fa`, '', back],
    ['Home in capitals', START, `${H}/Home`, '', ''],
    ['index.php', START, `${H}/index.php`, '', ''],
    ['home with a trailing slash', START, `${H}/home/`, '', ''],
    ['percent-encoded home', START, `${H}/%68ome`, '', ''],
    ['own panel', START, `${H}/app/orchid-desk-line`, `${H}/`, ''],
    ['own panel subpage', START, `${H}/app/orchid-desk-line/settings`, `${H}/`, ''],
    ['panel whose name extends ours', START, `${H}/app/orchid-desk-linex`, '', ''],
    ['panel whose name extends ours, from the launcher', START, `${H}/app/orchid-desk-linex`, `${H}/`, back],
    ['other panel from the root page', START, `${H}/app/other-panel`, `${H}/`, back],
    ['other panel from /home', START, `${H}/app/other-panel`, `${H}/home?x=1`, back],
    ['other panel from our own panel', START, `${H}/app/other-panel`, `${H}/app/orchid-desk-line`, ''],
    ['other panel from the launcher of another host', START, `${H}/app/other-panel`, 'https://evil.example/', ''],
    ['other panel from the launcher over http', START, `${H}/app/other-panel`, 'http://app.vorel.localhost/', ''],
    ['other panel with an unreadable referrer', START, `${H}/app/other-panel`, 'not a url', ''],
    ['another host', START, 'https://vorel.localhost/', '', ''],
    ['a look-alike host', START, 'https://app.vorel.localhost.evil.example/', '', ''],
    ['a host glued to ours', START, 'https://xapp.vorel.localhost/', '', ''],
    ['another scheme', START, 'http://app.vorel.localhost/', '', ''],
    ['another port', START, 'https://app.vorel.localhost:8443/', '', ''],
    ['the default port written out', START, 'https://app.vorel.localhost:443/', '', back],
    ['host in capitals', START, 'https://APP.Vorel.LocalHost/', '', back],
    ['user info on our host', START, 'https://someone@app.vorel.localhost/', '', back],
    ['start address of the browser panel', `${H}/app/browser?x=1`, `${H}/`, '', ''],
    ['start address below the browser panel', `${H}/app/browser/tab`, `${H}/`, '', ''],
    ['start address outside /app/', `${H}/apps/orchid`, `${H}/`, '', ''],
    ['start address at /app/', `${H}/app/`, `${H}/`, '', ''],
    ['start address at /app', `${H}/app`, `${H}/`, '', ''],
    ['start address with a deeper path', `${H}/app/orchid-desk-line/inbox`, `${H}/`, '', `${H}/app/orchid-desk-line/inbox`],
    ['start address written loosely', `HTTPS://APP.vorel.localhost/app/p?a=1`, `${H}/`, '', `${H}/app/p?a=1`],
    ['start address that does not parse', 'orchid', `${H}/`, '', ''],
    ['here that does not parse', START, 'http://[bad', '', ''],
    ['opaque start and here', 'data:text/plain,/app/x', 'data:text/plain,/', '', ''],
  ];
  for (const [why, start, here, referrer, expected] of cases) {
    test(why, () => assert.equal(scopeTarget(start, here, referrer), expected));
  }

  const keep = ['auth', 'next', 'redirect', 'share', 'vorel_sso', 'signin', 'login', 'ticket'];
  for (const key of keep) {
    test(`query key ${key} keeps the page`, () => {
      assert.equal(scopeTarget(START, `${H}/?${key}=x`, ''), '');
      assert.equal(scopeTarget(START, `${H}/?a=1&${key}`, ''), '');
      assert.equal(scopeTarget(START, `${H}/app/other?${key}=`, `${H}/`), '');
    });
  }
  test('keys are matched whole and as the parser decodes them', () => {
    assert.equal(scopeTarget(START, `${H}/?nextpage=1`, ''), START_WRITTEN);
    assert.equal(scopeTarget(START, `${H}/?NEXT=1`, ''), START_WRITTEN);
    assert.equal(scopeTarget(START, `${H}/?ne%78t=1`, ''), '');
    assert.equal(scopeTarget(START, `${H}/#next=1`, ''), START_WRITTEN);
  });
  test('the hand-off address is never sent back', () => {
    const handoff = `${H}/api/sso/session?ticket=abc&next=${encodeURIComponent('/app/orchid-desk-line')}`;
    assert.equal(scopeTarget(START, handoff, ''), '');
  });
});

// One document under the guard; gives the addresses it replaced the location with.
function load(opts = {}) {
  const { href, referrer = '', storage, top, now } = opts;
  const globals = 'start' in opts ? (opts.start === undefined ? {} : { __VL_PANEL_URL: opts.start }) : { __VL_PANEL_URL: START };
  const page = makePage({ href, referrer, storage, top, now, globals });
  page.run(FILE);
  return page;
}

describe('guard in a document', () => {
  test('the root page goes back to the start address and counts the bounce', () => {
    const storage = memoryStorage();
    const page = load({ href: `${H}/`, storage, now: 5000 });
    assert.deepEqual(page.replaced, [START_WRITTEN]);
    assert.equal(storage.items.get('vorel.scope.bounce'), '{"n":1,"t":5000}');
    assert.equal(page.win.__VL_SCOPE_GUARD__, true);
    assert.equal(typeof page.win.__vlScopeTarget, 'function');
  });

  const stays = [
    ['a page of the own panel', { href: `${START}&x=1` }],
    ['a sub-frame', { href: `${H}/`, top: false }],
    ['no start address', { href: `${H}/`, start: undefined }],
    ['an empty start address', { href: `${H}/`, start: '' }],
    ['a start address that is not a text', { href: `${H}/`, start: { href: START } }],
  ];
  for (const [why, opts] of stays) {
    test(`stays: ${why}`, () => {
      const storage = memoryStorage();
      const page = load({ storage, ...opts });
      assert.deepEqual(page.replaced, []);
      assert.equal(storage.items.size, 0);
    });
  }

  test('another panel reached from the launcher goes back', () => {
    const page = load({ href: `${H}/app/other-panel`, referrer: `${H}/` });
    assert.deepEqual(page.replaced, [START_WRITTEN]);
  });

  test('a referrer that cannot be read counts as none', () => {
    const page = makePage({ href: `${H}/app/other-panel`, globals: { __VL_PANEL_URL: START } });
    Object.defineProperty(page.win.document, 'referrer', { get() { throw new Error('denied'); } });
    page.run(FILE);
    assert.deepEqual(page.replaced, []);
  });

  test('three bounces within 15 s, then the fourth stays until 15 s have passed', () => {
    const storage = memoryStorage();
    let now = 1_000_000;
    const bounces = [];
    for (const step of [0, 14_999, 14_999, 14_000, 999]) {
      now += step;
      bounces.push(load({ href: `${H}/`, storage, now }).replaced.length);
    }
    // The fourth comes 14000 ms and the fifth 14999 ms after the last bounce.
    assert.deepEqual(bounces, [1, 1, 1, 0, 0]);
    assert.equal(storage.items.get('vorel.scope.bounce'), `{"n":3,"t":${1_000_000 + 2 * 14_999}}`);
    // The record is left alone while the window stays; 15 s after the last
    // bounce the count starts again.
    now = 1_000_000 + 2 * 14_999 + 15_000;
    assert.equal(load({ href: `${H}/`, storage, now }).replaced.length, 1);
    assert.equal(storage.items.get('vorel.scope.bounce'), `{"n":1,"t":${now}}`);
  });

  const records = [
    // [why, stored text, bounces?, record written]
    ['n 2.7 counts as 2', '{"n":2.7,"t":1000}', true, '{"n":3,"t":2000}'],
    ['n 3.9 counts as 3', '{"n":3.9,"t":1000}', false, null],
    ['n as the text "3" counts as 0', '{"n":"3","t":1000}', true, '{"n":1,"t":2000}'],
    ['t as a text counts as 0', '{"n":3,"t":"1000"}', true, '{"n":1,"t":2000}'],
    ['an old record counts as 0', '{"n":3,"t":-13000}', true, '{"n":1,"t":2000}'],
    ['14999 ms ago still counts', '{"n":3,"t":-12999}', false, null],
    ['an array counts as 0', '[3]', true, '{"n":1,"t":2000}'],
    ['JSON null counts as 0', 'null', true, '{"n":1,"t":2000}'],
    ['keys in another order', '{"t":1000,"n":1}', true, '{"n":2,"t":2000}'],
  ];
  for (const [why, stored, bounces, written] of records) {
    test(`stored record: ${why}`, () => {
      const storage = memoryStorage({ 'vorel.scope.bounce': stored });
      const page = load({ href: `${H}/`, storage, now: 2000 });
      assert.equal(page.replaced.length, bounces ? 1 : 0);
      assert.equal(page.replaced[0]?.includes('vlb='), bounces ? false : undefined);
      assert.equal(storage.items.get('vorel.scope.bounce'), written ?? stored);
    });
  }

  const fallback = [
    // [why, storage, document address, expected replace]
    ['storage that throws', 'throws', `${H}/`, `${START_WRITTEN}&vlb=1`],
    ['no storage', null, `${H}/`, `${START_WRITTEN}&vlb=1`],
    ['a stored text that is not JSON', memoryStorage({ 'vorel.scope.bounce': 'n=1' }), `${H}/`, `${START_WRITTEN}&vlb=1`],
    ['storage refusing writes', { getItem: () => null, setItem() { throw new Error('QuotaExceededError'); } }, `${H}/`, `${START_WRITTEN}&vlb=1`],
    ['vlb=1 in the address', 'throws', `${H}/?vlb=1`, `${START_WRITTEN}&vlb=2`],
    ['vlb=2 in the address', 'throws', `${H}/?vlb=2`, null],
    ['vlb=10 in the address', 'throws', `${H}/?a=1&vlb=10`, null],
    ['vlb without digits', 'throws', `${H}/?vlb=x`, `${START_WRITTEN}&vlb=1`],
    ['the first vlb counts', 'throws', `${H}/?vlb=1&vlb=5`, `${START_WRITTEN}&vlb=2`],
    ['a key ending in vlb is not it', 'throws', `${H}/?xvlb=5`, `${START_WRITTEN}&vlb=1`],
  ];
  for (const [why, storage, href, expected] of fallback) {
    test(`query fallback: ${why}`, () => {
      const page = load({ href, storage });
      assert.deepEqual(page.replaced, expected ? [expected] : []);
    });
  }

  test('query fallback replaces a vlb that the start address holds', () => {
    const start = `${H}/app/orchid-desk-line?vlb=7&sv=1 2`;
    const page = load({ href: `${H}/`, storage: 'throws', start });
    assert.deepEqual(page.replaced, [`${H}/app/orchid-desk-line?vlb=1&sv=1+2`]);
  });

  test('a failing location replace leaves the page alone', () => {
    const page = makePage({ href: `${H}/`, globals: { __VL_PANEL_URL: START } });
    page.win.location.replace = () => { throw new Error('blocked'); };
    assert.doesNotThrow(() => page.run(FILE));
  });

  test('a second copy in the same document does nothing', () => {
    const storage = memoryStorage();
    const page = load({ href: `${H}/`, storage });
    page.run(FILE);
    assert.equal(page.replaced.length, 1);
    assert.equal(JSON.parse(storage.items.get('vorel.scope.bounce')).n, 1);
  });

  test('an extra window keeps the panel address as its start', () => {
    // In a window opened on another panel, that panel counts as elsewhere.
    const page = load({ href: `${H}/app/other-panel?x=1`, referrer: `${H}/app/other-panel` });
    assert.deepEqual(page.replaced, []);
  });
});
