// Speech bridge: "vorel.tts.*" window messages become the shell's speech
// commands. Silent on every failure: no refusal ever goes back to the page.
(function speechBridge() {
  'use strict';
  if (window.__VOREL_DESKTOP_BRIDGE_INSTALLED__) return;
  window.__VOREL_DESKTOP_BRIDGE_INSTALLED__ = true;
  window.__VOREL_DESKTOP__ = true;

  // Filled in at build time from the platform-domain setting.
  const PLATFORM_DOMAIN = '@VOREL_DOMAIN@'.toLowerCase();
  const MAX_TEXT = 400;

  let nativeTtsProbed = false;
  let nativeTtsAvailable = false;

  function isTrustedOrigin(origin) {
    if (origin === window.location.origin) return true;
    let host;
    try {
      host = new URL(origin).hostname.toLowerCase();
    } catch (_) {
      return false;
    }
    return host === PLATFORM_DOMAIN || host.endsWith('.' + PLATFORM_DOMAIN) ||
      host === 'localhost' || host === '127.0.0.1';
  }

  function invoke(cmd, args) {
    try {
      const bridge = window.__VOREL__;
      const core = bridge && bridge.core;
      if (!core || typeof core.invoke !== 'function') return null;
      return core.invoke(cmd, args);
    } catch (_) {
      return null;
    }
  }

  function isThenable(value) {
    try {
      return !!value && typeof value.then === 'function';
    } catch (_) {
      return false;
    }
  }

  // Outcome deliberately unobserved; the catch keeps refusals off the console.
  function fireAndForget(cmd, args) {
    const pending = invoke(cmd, args);
    if (isThenable(pending)) Promise.resolve(pending).catch(() => {});
  }

  function probeNativeTts() {
    if (nativeTtsProbed) return Promise.resolve(nativeTtsAvailable);
    nativeTtsProbed = true;
    const pending = invoke('tts_available', {});
    if (!isThenable(pending)) {
      nativeTtsAvailable = false;
      return Promise.resolve(false);
    }
    return Promise.resolve(pending).then(
      (answer) => {
        nativeTtsAvailable = !!answer;
        return nativeTtsAvailable;
      },
      () => {
        nativeTtsAvailable = false;
        return false;
      });
  }

  function speakText(raw) {
    if (typeof raw !== 'string') return '';
    let cut = raw.slice(0, MAX_TEXT);
    // A cut through a surrogate pair would leave a lone half that no JSON
    // reader on the shell side accepts, and the whole text would go unspoken.
    const last = cut.charCodeAt(cut.length - 1);
    if (raw.length > MAX_TEXT && last >= 0xd800 && last <= 0xdbff) cut = cut.slice(0, -1);
    return cut.trim();
  }

  function onSpeak(data) {
    const text = speakText(data.text);
    if (!text) return;
    const lang = typeof data.lang === 'string' ? data.lang : 'fa-IR';
    const rate = typeof data.rate === 'number' && data.rate > 0 && data.rate <= 2 ? data.rate : 1.0;
    probeNativeTts().then((ok) => {
      if (ok) fireAndForget('tts_speak', { text, lang, rate });
    });
  }

  function onPing(event) {
    const origin = event.origin;
    const target = event.source || window;
    probeNativeTts().then((ok) => {
      if (!ok) return;
      try {
        target.postMessage({ type: 'vorel.tts.pong' }, origin === 'null' ? '*' : origin);
      } catch (_) {
        // The frame may be gone by now.
      }
    });
  }

  window.addEventListener('message', (event) => {
    try {
      const data = event.data;
      if (!data || typeof data.type !== 'string' || !data.type.startsWith('vorel.tts.')) return;
      if (!isTrustedOrigin(event.origin)) return;
      switch (data.type) {
        case 'vorel.tts.speak':
          onSpeak(data);
          break;
        case 'vorel.tts.stop':
          if (nativeTtsAvailable) fireAndForget('tts_stop', {});
          break;
        case 'vorel.tts.ping':
          onPing(event);
          break;
        default:
          break;
      }
    } catch (_) {
      // Never let a malformed message reach the page's error handlers.
    }
  });
})();
