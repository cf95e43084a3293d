// Launcher scope guard: a top-level document that strayed to a launcher entry
// page of the start address's origin is sent back to the start address.
(function scopeGuard() {
  'use strict';
  if (window.__VL_SCOPE_GUARD__) return;

  // Addresses carrying one of these keys are part of a sign-in or share flow.
  const KEEP_PARAMS = ['auth', 'next', 'redirect', 'share', 'vorel_sso', 'signin', 'login', 'ticket'];
  const BOUNCE_KEY = 'vorel.scope.bounce';
  const BOUNCE_WINDOW_MS = 15000;
  const MAX_STORED_BOUNCES = 3;
  const MAX_QUERY_BOUNCES = 2;

  function isLauncherEntry(path) {
    return path === '' || path === '/' || path === '/index.html' || path === '/index.htm' || path === '/home';
  }

  // Scheme, host and port; compared directly so that two opaque origins
  // (both written "null") never count as the same.
  function sameOrigin(a, b) {
    return a.protocol === b.protocol && a.hostname === b.hostname && a.port === b.port;
  }

  // Pure: the address to go back to, or '' to leave the window alone.
  function scopeTarget(start, here, referrer) {
    let startUrl;
    let hereUrl;
    try {
      startUrl = new URL(start);
      hereUrl = new URL(here);
    } catch (_) {
      return '';
    }
    if (!sameOrigin(startUrl, hereUrl)) return '';
    const panel = /^\/app\/([^/]+)/.exec(startUrl.pathname);
    if (!panel) return '';
    const ownPath = '/app/' + panel[1];
    if (ownPath === '/app/browser') return '';
    const path = hereUrl.pathname;
    if (path === ownPath || path.startsWith(ownPath + '/')) return '';
    if (KEEP_PARAMS.some((key) => hereUrl.searchParams.has(key))) return '';
    if (isLauncherEntry(path)) return startUrl.href;
    if (referrer) {
      try {
        const from = new URL(referrer);
        if (sameOrigin(from, startUrl) && isLauncherEntry(from.pathname)) return startUrl.href;
      } catch (_) {
        // An unreadable referrer says nothing about where we came from.
      }
    }
    return '';
  }

  window.__VL_SCOPE_GUARD__ = true;
  window.__vlScopeTarget = scopeTarget;

  // Counts this bounce in session storage; false when it may not bounce.
  // Throws when session storage cannot be used.
  function countStoredBounce() {
    const storage = window.sessionStorage;
    const now = Date.now();
    let n = 0;
    const raw = storage.getItem(BOUNCE_KEY);
    if (raw !== null) {
      const record = JSON.parse(raw);
      if (record && typeof record === 'object' && typeof record.t === 'number' &&
          now - record.t < BOUNCE_WINDOW_MS && typeof record.n === 'number') {
        n = record.n | 0;
      }
    }
    if (n >= MAX_STORED_BOUNCES) return false;
    storage.setItem(BOUNCE_KEY, JSON.stringify({ n: n + 1, t: now }));
    return true;
  }

  try {
    if (window.top !== window) return;
    const start = window.__VL_PANEL_URL;
    if (typeof start !== 'string' || start === '') return;
    const here = String(window.location.href);
    let referrer = '';
    try {
      referrer = String(window.document.referrer || '');
    } catch (_) {
      referrer = '';
    }
    const target = scopeTarget(start, here, referrer);
    if (!target) return;

    let mayBounce;
    try {
      mayBounce = countStoredBounce();
    } catch (_) {
      mayBounce = null;
    }
    if (mayBounce === true) {
      window.location.replace(target);
      return;
    }
    if (mayBounce === false) return;

    // No usable session storage: the count travels in the address instead.
    const seenMatch = /[?&]vlb=(\d+)/.exec(here);
    const seen = seenMatch ? Number(seenMatch[1]) : 0;
    if (seen >= MAX_QUERY_BOUNCES) return;
    const next = new URL(target);
    next.searchParams.set('vlb', String(seen + 1));
    window.location.replace(next.href);
  } catch (_) {
    // The guard never stops the page.
  }
})();
