// App-store install bridge: the app-store page's window messages become
// downloads streamed to the shell in chunks, installs, listings and launches.
(function mirvokInstallBridge() {
  'use strict';
  let pagePath;
  try {
    pagePath = String(window.location.pathname);
  } catch (_) {
    return;
  }
  if (pagePath !== '/app/mirvok-desktop' && !pagePath.startsWith('/app/mirvok-desktop/')) return;

  function publicInvoke() {
    const bridge = window.__VOREL__;
    const core = bridge && bridge.core;
    return core && typeof core.invoke === 'function' ? core : null;
  }
  function internalInvoke() {
    const internals = window.__VOREL_INTERNALS__;
    return internals && typeof internals.invoke === 'function' ? internals : null;
  }
  if (!publicInvoke() && !internalInvoke()) return;

  // Filled in at build time from the platform-domain setting.
  const PLATFORM_DOMAIN = '@VOREL_DOMAIN@';
  const PROGRESS_EVERY_MS = 500;
  const CHUNK_BYTES = 2 << 20;
  const SLICE_BYTES = 0x8000;
  const SIZE_TOLERANCE = 4096;

  const jobs = new Map();

  function inv(cmd, args) {
    try {
      const target = publicInvoke() || internalInvoke();
      if (!target) return Promise.reject(new Error('no shell'));
      return Promise.resolve(target.invoke(cmd, args || {}));
    } catch (e) {
      return Promise.reject(e);
    }
  }

  function reply(op, fields) {
    try {
      window.postMessage(Object.assign({ vorelMirvokReply: 1, op }, fields), window.location.origin);
    } catch (_) {
      // Nothing to tell the page through if posting itself fails.
    }
  }

  function failureText(e) {
    return e && typeof e.message === 'string' && e.message ? e.message : String(e);
  }

  function b64(bytes) {
    let binary = '';
    for (let i = 0; i < bytes.length; i += SLICE_BYTES) {
      binary += String.fromCharCode.apply(null, bytes.subarray(i, i + SLICE_BYTES));
    }
    return btoa(binary);
  }

  const domainPattern = PLATFORM_DOMAIN.replace(/[.*+?^${}()|[\]\\/-]/g, '\\$&');
  // Only the platform's own hosts over https, on the default port: the page's
  // cookies go with this request.
  const platformAddress = new RegExp('^https://(?:[a-z0-9-]+\\.)*' + domainPattern + '/', 'i');

  function fileNameOf(url, key) {
    const beforeQuery = url.split('?')[0];
    const last = beforeQuery.slice(beforeQuery.lastIndexOf('/') + 1);
    return last ? decodeURIComponent(last) : key + '.exe';
  }

  function concat(pieces, length) {
    const out = new Uint8Array(length);
    let at = 0;
    for (const piece of pieces) {
      out.set(piece, at);
      at += piece.length;
    }
    return out;
  }

  async function download(job, req, url, filename) {
    reply('state', { key: req.key, state: 'downloading' });
    const response = await fetch(url, { credentials: 'include', signal: job.ac ? job.ac.signal : undefined });
    if (!response.ok || !response.body) throw new Error('download ' + response.status);

    const size = Number(req.size) || 0;
    const length = Number(response.headers.get('content-length')) || 0;
    const total = length || size;
    await inv('vorel_mirvok_begin', { filename, total: total || null });

    const reader = response.body.getReader();
    let pieces = [];
    let buffered = 0;
    let received = 0;
    let measuredAt = Date.now();
    let measuredBytes = 0;
    const flush = async () => {
      if (buffered === 0) return;
      const bytes = concat(pieces, buffered);
      pieces = [];
      buffered = 0;
      await inv('vorel_mirvok_chunk', { data: b64(bytes) });
    };
    for (;;) {
      const { done, value } = await reader.read();
      if (job.cancelled) throw new Error('cancelled');
      if (done) {
        await flush();
        break;
      }
      pieces.push(value);
      buffered += value.length;
      received += value.length;
      measuredBytes += value.length;
      const now = Date.now();
      if (now - measuredAt >= PROGRESS_EVERY_MS) {
        reply('progress', { key: req.key, received, total, rate: (measuredBytes * 1000) / (now - measuredAt) });
        measuredAt = now;
        measuredBytes = 0;
      }
      // Reading waits for the chunk: at most about 2 MiB is held in memory.
      if (buffered >= CHUNK_BYTES) await flush();
    }

    reply('progress', { key: req.key, received, total: total || received, rate: 0 });
    reply('state', { key: req.key, state: 'verifying' });
    if (size && Math.abs(received - size) > SIZE_TOLERANCE) throw new Error('size differs from the catalogue');
    reply('state', { key: req.key, state: 'installing' });
    return inv('vorel_mirvok_install', { kind: req.kind == null ? null : req.kind });
  }

  function forget(job, key) {
    if (jobs.get(key) === job) jobs.delete(key);
  }

  async function runInstall(req) {
    const key = req.key;
    const url = req.url == null ? '' : String(req.url);
    if (!platformAddress.test(url)) {
      reply('state', { key, state: 'failed', reason: 'not a Vorel address' });
      return;
    }
    const job = { cancelled: false, ac: typeof AbortController === 'function' ? new AbortController() : null };
    jobs.set(key, job);

    let filename;
    try {
      filename = fileNameOf(url, key);
    } catch (e) {
      // A broken percent escape: nothing has reached the shell yet.
      forget(job, key);
      reply('state', { key, state: 'failed', reason: failureText(e) });
      return;
    }

    let answer;
    try {
      answer = await download(job, req, url, filename);
    } catch (e) {
      const cancelled = job.cancelled;
      forget(job, key);
      inv('vorel_mirvok_cancel').catch(() => {});
      reply('state', { key, state: cancelled ? 'cancelled' : 'failed', reason: failureText(e) });
      return;
    }
    forget(job, key);
    if (answer && answer.exit === 0) {
      reply('state', { key, state: 'installed', path: answer.path == null ? '' : answer.path });
    } else {
      const exit = answer != null && answer.exit !== undefined ? answer.exit : '?';
      reply('state', { key, state: 'failed', reason: 'installer exit ' + exit });
    }
  }

  function cancel(key) {
    const job = jobs.get(key);
    if (!job) return;
    job.cancelled = true;
    try {
      if (job.ac) job.ac.abort();
    } catch (_) {
      // The flag alone stops the job at its next body piece.
    }
  }

  function onRequest(req) {
    switch (req.op) {
      case 'hello':
        reply('hello', { ok: true });
        break;
      case 'installed':
        inv('vorel_mirvok_installed').then(
          (apps) => reply('installed', { id: req.id, apps: Array.isArray(apps) ? apps : [] }),
          () => reply('installed', { id: req.id, apps: [] }));
        break;
      case 'launch':
        inv('vorel_mirvok_launch', { path: req.path == null ? '' : String(req.path) }).then(
          () => reply('launched', { id: req.id }),
          (e) => reply('launched', { id: req.id, error: String(e) }));
        break;
      case 'cancel':
        cancel(req.key);
        break;
      case 'install':
        runInstall(req).catch(() => {});
        break;
      default:
        break;
    }
  }

  window.addEventListener('message', (event) => {
    try {
      if (event.source !== window) return;
      const data = event.data;
      if (!data || data.vorelMirvok !== 1) return;
      onRequest(data);
    } catch (_) {
      // Malformed requests are ignored.
    }
  });

  reply('hello', { ok: true });
})();
