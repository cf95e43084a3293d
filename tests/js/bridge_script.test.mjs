// The three parts joined as the shell injects them, behind the main window's
// preamble.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { dirname, resolve } from 'node:path';
import { test } from 'node:test';
import { fileURLToPath } from 'node:url';
import vm from 'node:vm';

import { PANEL_URL, fakeShell, makePage, scriptText, settle } from './page_env.mjs';

const here = dirname(fileURLToPath(import.meta.url));

// The order in which the build joins them.
function joinedFiles() {
  const cmake = readFileSync(resolve(here, '../../page-scripts/CMakeLists.txt'), 'utf8');
  return [...cmake.matchAll(/\/([a-z_]+\.js)/g)].map((m) => m[1]);
}

function bridgeScript() {
  const preamble = `window.__VL_PANEL_URL=${JSON.stringify(PANEL_URL)};\nwindow.__VL_BOOT_LANG="fa";\n`;
  return preamble + joinedFiles().map((f) => scriptText(f)).join('');
}

test('the build joins the speech bridge, the scope guard and the install bridge in that order', () => {
  assert.deepEqual(joinedFiles(), ['speech_bridge.js', 'scope_guard.js', 'mirvok_install_bridge.js']);
});

test('each part parses on its own as strict code', () => {
  for (const f of joinedFiles()) assert.doesNotThrow(() => new vm.Script(`'use strict';${scriptText(f)}`, { filename: f }));
});

test('the joined script sets only the documented globals', async () => {
  const shell = fakeShell({ tts_available: () => true });
  const page = makePage({ href: 'https://app.vorel.localhost/app/mirvok-desktop', shell });
  const before = new Set(Object.keys(page.win));
  vm.runInContext(bridgeScript(), vm.createContext(page.win));
  const added = Object.keys(page.win).filter((k) => !before.has(k)).sort();
  assert.deepEqual(added, [
    '__VL_BOOT_LANG', '__VL_PANEL_URL', '__VL_SCOPE_GUARD__', '__VOREL_DESKTOP_BRIDGE_INSTALLED__',
    '__VOREL_DESKTOP__', '__vlScopeTarget',
  ]);
  assert.equal(page.listeners.length, 2, 'speech bridge and install bridge listen');
  assert.deepEqual(page.posted.map((p) => p.data.op), ['hello']);
  assert.deepEqual(page.replaced, [], 'the app-store page is a panel page, not a launcher page');
});

test('on the launcher page the guard sends the window back, the others stay quiet', () => {
  const page = makePage({ href: 'https://app.vorel.localhost/', shell: fakeShell({}) });
  vm.runInContext(bridgeScript(), vm.createContext(page.win));
  assert.deepEqual(page.replaced, [PANEL_URL]);
  assert.deepEqual(page.posted, []);
});

test('the parts answer side by side in one document', async () => {
  const shell = fakeShell({ tts_available: () => true, vorel_mirvok_installed: () => [] });
  const page = makePage({ href: 'https://app.vorel.localhost/app/mirvok-desktop', shell });
  const context = vm.createContext(page.win);
  vm.runInContext(bridgeScript(), context);
  page.message({ type: 'vorel.tts.ping' });
  page.message({ vorelMirvok: 1, op: 'installed', id: 1 });
  await settle();
  const types = page.posted.map((p) => p.data.type ?? p.data.op);
  assert.deepEqual(types.sort(), ['hello', 'installed', 'vorel.tts.pong']);
});

test('the domain placeholder is the only build-time token', () => {
  for (const f of joinedFiles()) {
    const raw = readFileSync(resolve(here, '../../page-scripts', f), 'utf8');
    const tokens = [...raw.matchAll(/@[A-Z_]+@/g)].map((m) => m[0]);
    assert.ok(tokens.every((t) => t === '@VOREL_DOMAIN@'), `${f}: ${tokens}`);
    assert.ok(!/vorel\.(ir|com|localhost)/i.test(raw), `${f} names no platform host`);
  }
});
