// Test harness for the viewer page: serves the built page the way the host
// does, plays the host on the bridge origin and serves local files on the
// asset origin, all inside Playwright's request routing. Nothing reaches the
// network: every request is recorded; a page path with no file answers 404,
// requests to unknown origins are aborted, and both are listed as stray.
//
//   const browser = await launchBrowser();          // one per test file
//   const { page, host, dir, close } = await openViewer(browser, {
//     files, initialFile, storage, colorScheme, version, clock, viewport, policy,
//   });
//   await renderMarkdown(page, '# Text', 'doc.md'); // opens it via "open-file"
//
// host: calls, requests (every URL the page asked for), watched, stray (page paths
// that found no file and foreign requests), blocked (the foreign ones),
// openedUrls, title, websiteRequests;
// emit(event, payload), fail(name, message), delay(name, ms),
// waitForReply(name, test), onOpenDialog, onSaveDialog, onPdf, onWebsite,
// assetDelay. The built page comes from QUILLMERE_PAGE_DIST (default
// page/dist); the product website from QUILLMERE_WEBSITE.
import { createRequire } from 'node:module';
import { createHash } from 'node:crypto';
import { deflateSync } from 'node:zlib';
import { mkdtemp, mkdir, readFile, readdir, rm, writeFile, stat } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const repo = path.resolve(here, '../..');
const require = createRequire(path.join(repo, 'page/package.json'));
const { chromium } = require('playwright-core');

export const PAGE_ORIGIN = 'http://quillmere.localhost';
export const ASSET_ORIGIN = 'http://asset.localhost';
export const BRIDGE_ORIGIN = 'http://ipc.localhost';
export const WEBSITE = process.env.QUILLMERE_WEBSITE || 'https://quillmere.app';
export const distDir = path.resolve(repo, process.env.QUILLMERE_PAGE_DIST || 'page/dist');

export const WEBSITE_ORIGIN = new URL(WEBSITE).origin;

export function launchBrowser() {
  return chromium.launch({
    executablePath: '/usr/bin/chromium',
    headless: true,
    timeout: 30_000,
    args: [
      '--no-sandbox',
      '--disable-gpu',
      '--disable-quic',
      '--no-first-run',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
    ],
  });
}

export const pathIn = (dir, name) => path.join(dir, name);

const contentTypes = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript',
  '.css': 'text/css',
  '.png': 'image/png',
  '.jpg': 'image/jpeg',
  '.jpeg': 'image/jpeg',
  '.gif': 'image/gif',
  '.webp': 'image/webp',
  '.svg': 'image/svg+xml',
  '.ico': 'image/x-icon',
  '.woff2': 'font/woff2',
  '.woff': 'font/woff',
  '.ttf': 'font/ttf',
  '.json': 'application/json',
  '.md': 'text/markdown; charset=utf-8',
  '.txt': 'text/plain; charset=utf-8',
};
const typeOf = (name) => contentTypes[path.extname(name).toLowerCase()] || 'application/octet-stream';

// The built page, read once per dist folder: its files and the policy that
// the host sends with HTML and script answers.
const distCache = new Map();

async function loadDist(dir) {
  if (distCache.has(dir)) return distCache.get(dir);
  const files = new Map();
  async function walk(folder) {
    for (const entry of await readdir(folder, { withFileTypes: true })) {
      const full = path.join(folder, entry.name);
      if (entry.isDirectory()) await walk(full);
      else files.set('/' + path.relative(dir, full).split(path.sep).join('/'), await readFile(full));
    }
  }
  try {
    await walk(dir);
  } catch (error) {
    throw new Error(`no built page in ${dir} (build it with vite first): ${error.message}`);
  }
  const digest = (key) => `'sha256-${createHash('sha256').update(files.get(key)).digest('base64')}'`;
  const keysOf = (prefix) => [...files.keys()].filter((k) => k.startsWith(`/assets/${prefix}-`) && k.endsWith('.js'));
  const scripts = ['index', 'export', 'worker', 'diagram', 'part'].flatMap(keysOf).map(digest);
  const policy = [
    "default-src 'self'",
    `img-src 'self' asset: ${ASSET_ORIGIN} data:`,
    "style-src 'self' 'unsafe-inline'",
    "font-src 'self' data:",
    `connect-src ipc: ${BRIDGE_ORIGIN} ${WEBSITE_ORIGIN}`,
    "worker-src 'self'",
    `script-src 'self' ${scripts.join(' ')}`,
  ].join('; ');
  const result = { files, policy };
  distCache.set(dir, result);
  return result;
}

// The page's own files: trailing "/" dropped, percent-decoded, then the
// path, path.html and path/index.html; the root is index.html. Unlike the
// host, an unknown path answers 404 instead of the root document, so that a
// stray request of the page shows up in a test.
function lookupPageFile(files, url) {
  let p = new URL(url).pathname;
  if (p.endsWith('/')) p = p.slice(0, -1);
  try { p = decodeURIComponent(p); } catch { /* no entry can match */ }
  const name = p === '' ? 'index.html' : p.replace(/^\//, '');
  for (const candidate of [name, `${name}.html`, `${name}/index.html`]) {
    if (files.has('/' + candidate)) return '/' + candidate;
  }
  return null;
}

// The same UTF-8 decoding as the host: one U+FFFD per maximal ill-formed
// subpart (TextDecoder does exactly that), leading U+FEFF run removed.
function decodeText(bytes) {
  return new TextDecoder('utf-8', { ignoreBOM: true }).decode(bytes).replace(/^\uFEFF+/, '');
}

function osError(error) {
  const texts = {
    ENOENT: ['No such file or directory', 2],
    EACCES: ['Permission denied', 13],
    EISDIR: ['Is a directory', 21],
    ENOTDIR: ['Not a directory', 20],
  };
  const [message, code] = texts[error.code] || [error.message, error.errno ? -error.errno : 5];
  return `${message} (os error ${code})`;
}

// Strict x-path decoding: printable ASCII or tab only, "%" plus two hex
// digits, and the result must be valid UTF-8.
function decodeXPath(value) {
  if (value == null || !/^[\x20-\x7e\t]*$/.test(value)) return null;
  const bytes = [];
  for (let i = 0; i < value.length; i += 1) {
    if (value[i] === '%') {
      const hex = value.slice(i + 1, i + 3);
      if (!/^[0-9a-fA-F]{2}$/.test(hex)) return null;
      bytes.push(parseInt(hex, 16));
      i += 2;
    } else {
      bytes.push(value.charCodeAt(i));
    }
  }
  try {
    return new TextDecoder('utf-8', { fatal: true }).decode(Uint8Array.from(bytes));
  } catch {
    return null;
  }
}

const json = (status, value, origin) => ({
  status,
  headers: {
    'content-type': 'application/json',
    'access-control-allow-origin': origin,
  },
  body: value === undefined ? '' : JSON.stringify(value),
});

class FakeHost {
  constructor({ initialFile = null, version = '0.3.0' } = {}) {
    this.calls = [];
    this.requests = [];
    this.stray = [];
    this.blocked = [];
    this.openedUrls = [];
    this.title = null;
    // The path the page last asked the host to watch.
    this.watched = null;
    this.onOpenDialog = () => null;
    this.onSaveDialog = () => null;
    // The product website: (request) → { status, headers, body } or null (404).
    this.onWebsite = () => null;
    this.websiteRequests = [];
    this.onPdf = async (target) => {
      await writeFile(target, '%PDF-1.4\n%%EOF\n');
      return { ok: true, error: null };
    };
    this.pending = initialFile;
    this.version = version;
    this.failures = new Map();
    this.delays = new Map();
    this.subscriptions = new Map(); // id → event name
    this.nextId = 1;
    this.queue = [];
    this.waiters = [];
    this.replies = [];
    this.replyWatchers = [];
    this.closed = false;
    this.assetDelay = 0; // ms before each asset-origin answer
  }

  // The next call of name fails with message.
  fail(name, message) {
    if (!this.failures.has(name)) this.failures.set(name, []);
    this.failures.get(name).push(message);
  }

  // Replies of name are held back for ms milliseconds (0 removes the delay).
  delay(name, ms) {
    if (ms) this.delays.set(name, ms);
    else this.delays.delete(name);
  }

  // Delivers an event to every subscription of that name.
  emit(event, payload = null) {
    for (const [id, name] of this.subscriptions) {
      if (name === event) this.queue.push({ event, id, payload });
    }
    this.flush();
  }

  subscribed(event) {
    return [...this.subscriptions.values()].includes(event);
  }

  flush() {
    if (this.queue.length === 0) return;
    const waiter = this.waiters.shift();
    if (!waiter) return;
    const batch = this.queue.splice(0);
    waiter(batch);
  }

  nextEvents() {
    if (this.closed) return new Promise(() => {});
    return new Promise((resolve) => {
      this.waiters.push(resolve);
      this.flush();
    });
  }

  // Resolves once a call of name whose arguments satisfy test has been
  // answered (calls answered earlier count too).
  waitForReply(name, test = () => true, timeout = 10_000) {
    const found = this.replies.find((r) => r.name === name && test(r.args));
    if (found) return Promise.resolve(found);
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error(`no reply to ${name} within ${timeout} ms`)), timeout);
      this.replyWatchers.push((r) => {
        if (r.name !== name || !test(r.args)) return false;
        clearTimeout(timer);
        resolve(r);
        return true;
      });
    });
  }

  noteReply(entry) {
    this.replies.push(entry);
    this.replyWatchers = this.replyWatchers.filter((watch) => !watch(entry));
  }

  // Answers one bridge request: { status, headers, body }.
  async answer(request) {
    const origin = request.headers()['origin'] || PAGE_ORIGIN;
    const headers = request.headers();
    const url = new URL(request.url());
    const name = decodeURIComponent(url.pathname.slice(1));
    if (request.method() === 'OPTIONS') {
      return {
        status: 204,
        headers: {
          'access-control-allow-origin': origin,
          'access-control-allow-methods': 'POST',
          'access-control-allow-headers': request.headers()['access-control-request-headers'] || '*',
        },
        body: '',
      };
    }
    if (request.method() !== 'POST' || origin !== PAGE_ORIGIN) {
      return { status: 403, headers: { 'access-control-allow-origin': origin }, body: '' };
    }
    const raw = (headers['content-type'] || '').startsWith('application/octet-stream');
    const body = request.postDataBuffer() ?? Buffer.alloc(0);
    let args = null;
    if (!raw) {
      try { args = JSON.parse(body.toString('utf8') || '{}'); } catch { args = {}; }
    }
    const call = { name, args: raw ? body : args, headers };
    this.calls.push(call);
    const delay = this.delays.get(name);
    if (delay) await new Promise((resolve) => setTimeout(resolve, delay));
    let reply;
    const failures = this.failures.get(name);
    if (failures && failures.length > 0) {
      reply = json(400, failures.shift(), origin);
    } else {
      try {
        reply = await this.dispatch(name, call, raw, origin);
      } catch (error) {
        reply = json(400, String(error.message ?? error), origin);
      }
    }
    this.noteReply({ name, args: call.args, status: reply.status });
    return reply;
  }

  async dispatch(name, call, raw, origin) {
    const ok = (value) => json(200, value, origin);
    const bad = (message) => json(400, message, origin);
    const args = call.args ?? {};
    const needPath = () => {
      if (raw || typeof args.path !== 'string') {
        throw new Error(`invalid args \`path\` for command \`${name}\`: command ${name} missing required key path`);
      }
      return args.path;
    };
    switch (name) {
      case 'read_markdown': {
        const target = needPath();
        try {
          return {
            status: 200,
            headers: { 'content-type': 'text/plain; charset=utf-8', 'access-control-allow-origin': origin },
            body: decodeText(await readFile(target)),
          };
        } catch (error) {
          return bad(osError(error));
        }
      }
      case 'read_binary': {
        const target = needPath();
        try {
          const bytes = await readFile(target);
          return {
            status: 200,
            headers: { 'content-type': 'application/octet-stream', 'access-control-allow-origin': origin },
            body: bytes,
          };
        } catch (error) {
          return bad(osError(error));
        }
      }
      case 'write_file': {
        const target = decodeXPath(call.headers['x-path']);
        if (target === null) return bad('missing or invalid path');
        if (!raw) return bad('expected raw bytes');
        try {
          await writeFile(target, call.args);
          return ok(null);
        } catch (error) {
          return bad(osError(error));
        }
      }
      case 'initial_file': {
        const value = this.pending;
        this.pending = null;
        return ok(value ?? null);
      }
      case 'pdf_page':
        // A4 with GTK's default margins, as the real program answers it.
        return ok({ width: 699.09, height: 979.46 });
      case 'export_pdf': {
        const target = needPath();
        setTimeout(async () => {
          let result;
          try {
            result = await this.onPdf(target);
          } catch (error) {
            result = { ok: false, error: String(error.message ?? error) };
          }
          this.emit('pdf-done', { path: target, ok: result.ok, error: result.ok ? null : result.error });
        }, 10);
        return ok(null);
      }
      case 'event.listen': {
        const id = this.nextId++;
        this.subscriptions.set(id, args.event);
        return ok(id);
      }
      case 'event.unlisten':
        this.subscriptions.delete(args.id);
        return ok(null);
      case 'event.next':
        return ok(await this.nextEvents());
      case 'event.emit':
      case 'event.emit_to':
        this.emit(args.event, args.payload ?? null);
        return ok(null);
      case 'dialog.open':
        return ok((await this.onOpenDialog(args)) ?? null);
      case 'dialog.save':
        return ok((await this.onSaveDialog(args)) ?? null);
      case 'opener.open_url': {
        const target = String(args.url);
        if (!target.startsWith(`${WEBSITE}/`)) return bad(`Not allowed to open url ${target}`);
        this.openedUrls.push(target);
        return ok(null);
      }
      case 'app.version':
        if (this.version === null) return bad('the version is not available');
        return ok(this.version);
      case 'window.set_title':
        this.title = args.title;
        return ok(null);
      case 'watch_file':
        this.watched = typeof args.path === 'string' ? args.path : null;
        return ok(null);
      default:
        return bad(`Command ${name} not allowed by ACL`);
    }
  }
}

async function serveAsset(route) {
  const url = new URL(route.request().url());
  let target;
  try {
    target = decodeURIComponent(url.pathname.slice(1));
  } catch {
    return route.fulfill({ status: 404, body: '' });
  }
  try {
    const info = await stat(target);
    if (!info.isFile()) return route.fulfill({ status: 404, body: '' });
    const body = await readFile(target);
    return route.fulfill({ status: 200, headers: { 'content-type': typeOf(target) }, body });
  } catch (error) {
    return route.fulfill({ status: error.code === 'EACCES' ? 403 : 404, body: '' });
  }
}

async function writeFiles(dir, files) {
  for (const [name, content] of Object.entries(files)) {
    const target = path.join(dir, name);
    await mkdir(path.dirname(target), { recursive: true });
    await writeFile(target, content);
  }
}

const viewers = new WeakMap();

// Opens the viewer page in a fresh browser context with its own fake host and
// temporary folder. Returns { page, host, dir, close }. policy replaces the
// production content policy of HTML and script answers ('' or null: none sent).
export async function openViewer(browser, options = {}) {
  const {
    files = {},
    initialFile = null,
    storage = null,
    colorScheme = 'light',
    version = '0.3.0',
    clock = false,
    viewport = { width: 1000, height: 800 },
    policy,
  } = options;
  const dist = await loadDist(distDir);
  const dir = await mkdtemp(path.join(tmpdir(), 'quillmere-page-'));
  await writeFiles(dir, files);
  const host = new FakeHost({ initialFile, version });
  const context = await browser.newContext({ colorScheme, viewport, serviceWorkers: 'block' });

  await context.route('**/*', async (route) => {
    const request = route.request();
    const url = request.url();
    host.requests.push(url);
    let origin;
    try { origin = new URL(url).origin; } catch { origin = ''; }
    try {
      if (origin === PAGE_ORIGIN) {
        const key = lookupPageFile(dist.files, url);
        if (!key) {
          host.stray.push(url);
          return await route.fulfill({ status: 404, body: '' });
        }
        const headers = { 'content-type': typeOf(key) };
        const csp = policy === undefined ? dist.policy : policy;
        // A worker runs under the policy of its own script, so scripts carry it too.
        if ((key.endsWith('.html') || key.endsWith('.js')) && csp) headers['content-security-policy'] = csp;
        return await route.fulfill({ status: 200, headers, body: dist.files.get(key) });
      }
      if (origin === ASSET_ORIGIN) {
        if (host.assetDelay) await new Promise((resolve) => setTimeout(resolve, host.assetDelay));
        return await serveAsset(route);
      }
      if (origin === BRIDGE_ORIGIN) return await route.fulfill(await host.answer(request));
      if (origin === WEBSITE_ORIGIN) {
        host.websiteRequests.push(url);
        const answer = await host.onWebsite(request);
        const headers = { 'access-control-allow-origin': '*', ...(answer?.headers ?? {}) };
        return await route.fulfill(answer ? { status: 200, ...answer, headers } : { status: 404, headers, body: '' });
      }
      host.blocked.push(url);
      host.stray.push(url);
      return await route.abort('blockedbyclient');
    } catch (error) {
      // The page or context went away while a reply was pending.
      if (!/closed|Target|disposed/i.test(String(error.message))) throw error;
    }
  });

  // The rendered document lives in a shadow root of #content; page scripts of
  // the tests reach it through this one function.
  await context.addInitScript(() => {
    window.__documentRoot = () => document.getElementById('content').shadowRoot;
  });

  if (storage) {
    await context.addInitScript((values) => {
      // Seed only the first document of the tab, so a reload sees what the
      // page itself stored.
      if (sessionStorage.getItem('harness.seeded')) return;
      sessionStorage.setItem('harness.seeded', '1');
      for (const [key, value] of Object.entries(values)) localStorage.setItem(key, value);
    }, storage);
  }

  const page = await context.newPage();
  page.setDefaultTimeout(10_000);
  if (clock) {
    // The fake clock stands still from the start: on a slow machine a running
    // one would let the page's timers fire before the test takes control.
    await page.clock.install();
    await page.clock.pauseAt(Date.now() + 60_000);
  }
  const close = async () => {
    host.closed = true;
    await context.close().catch(() => {});
    await rm(dir, { recursive: true, force: true });
  };
  try {
    await page.goto(`${PAGE_ORIGIN}/`, { waitUntil: 'load' });
  } catch (error) {
    await close();
    throw error;
  }
  const viewer = { page, host, dir, close, context };
  viewers.set(page, viewer);
  // An event emitted before the page subscribed is lost; on a slow machine
  // the load event can come well before the page's start-up has run.
  try {
    await pageReady(page);
  } catch (error) {
    await close();
    throw error;
  }
  return viewer;
}

// Resolves once the page has subscribed to "open-file", i.e. its start-up ran.
export async function pageReady(page, timeout = 10_000) {
  const { host } = viewers.get(page);
  const until = Date.now() + timeout;
  while (!host.subscribed('open-file')) {
    if (Date.now() > until) throw new Error('the page never subscribed to "open-file"');
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
}

// Writes text to a file in the viewer's folder (name relative to it, default
// "doc.md"; an absolute path is used as it is), opens it through the page's
// own "open-file" handling and waits until the render is in place. Returns
// the rendered document's HTML. options.timeout: how long to wait (ms).
export async function renderMarkdown(page, text, name = 'doc.md', { timeout = 10_000 } = {}) {
  const viewer = viewers.get(page);
  if (!viewer) throw new Error('renderMarkdown needs a page from openViewer');
  const { host, dir } = viewer;
  const target = path.isAbsolute(name) ? name : path.join(dir, name);
  await mkdir(path.dirname(target), { recursive: true });
  await writeFile(target, text);
  await pageReady(page);
  // Any change of the content or the empty state after the event means the
  // open has finished: both are written in one synchronous step.
  const watch = await page.evaluateHandle(() => {
    const state = { changed: false };
    // The notice of a slow open (the file's name and a bar in the empty
    // window) is not the end of the open.
    const notice = (node) => node.nodeType === 1 && /\bloading-(label|track)\b/.test(node.className);
    const observer = new MutationObserver((records) => {
      if (records.some((r) => !(r.addedNodes.length > 0 && [...r.addedNodes].every(notice)))) state.changed = true;
    });
    for (const id of ['content', 'empty']) {
      observer.observe(document.getElementById(id), {
        childList: true, characterData: true, subtree: id === 'empty', attributes: true, attributeFilter: ['hidden'],
      });
    }
    observer.observe(window.__documentRoot(), { childList: true });
    return state;
  });
  host.emit('open-file', target);
  await page.waitForFunction((state) => state.changed, watch, { timeout });
  await watch.dispose();
  return contentHtml(page);
}

// The rendered document's markup.
export function contentHtml(page) {
  return page.evaluate(() => window.__documentRoot().innerHTML);
}

// Waits until every picture in #content has loaded or failed, and the error
// handlers of the failed ones have had their turn.
export async function imagesSettled(page, { timeout = 10_000 } = {}) {
  await page.waitForFunction(() => [...window.__documentRoot().querySelectorAll('img[src]')]
    .every((img) => img.complete), null, { timeout });
  await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 50)));
}

// A small valid PNG of one colour, for pictures beside test documents.
export function makePng(width = 4, height = 3, rgb = [200, 60, 30]) {
  const crcTable = Array.from({ length: 256 }, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; k += 1) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
  });
  const crc = (bytes) => {
    let c = 0xffffffff;
    for (const b of bytes) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
  };
  const chunk = (type, data) => {
    const length = Buffer.alloc(4);
    length.writeUInt32BE(data.length);
    const body = Buffer.concat([Buffer.from(type, 'ascii'), data]);
    const sum = Buffer.alloc(4);
    sum.writeUInt32BE(crc(body));
    return Buffer.concat([length, body, sum]);
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header[8] = 8; // bit depth
  header[9] = 2; // truecolour
  const row = Buffer.concat([Buffer.from([0]), Buffer.from(Array.from({ length: width }, () => rgb).flat())]);
  const pixels = Buffer.concat(Array.from({ length: height }, () => row));
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', header),
    chunk('IDAT', deflateSync(pixels)),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}

export const viewerOf = (page) => viewers.get(page);
