// The host spine seen from outside: start-up, the bridge, the schemes and
// drops, in the real program.
import assert from 'node:assert/strict';
import { execFile, spawn } from 'node:child_process';
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { promisify } from 'node:util';
import { binary, documentRoot, launchApp, makeFolder, needsX11, sleep } from './driver.mjs';

const run = promisify(execFile);

// A 2×2 PNG, enough for the asset origin to serve a real picture.
const tinyPng = Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAYAAABytg0kAAAAFklEQVR4nGP8z8DwnwEIGBmYGBgYGAAhDgMBzYJ4XQAAAABJRU5ErkJggg==',
  'base64',
);

const contentShown = `return !document.getElementById("content").hidden && ${documentRoot}.textContent.length > 0`;

describe('started with a document', () => {
  let app;
  let dir;
  before(async () => {
    dir = makeFolder({
      'notes.md': '# Spine check\n\n![local](pics/dot%20one.png)\n\n![remote](https://example.com/x.png)\n',
      'pics/dot one.png': tinyPng,
    });
    app = await launchApp({ args: [join(dir, 'notes.md'), join(dir, 'ignored.md')] });
    await app.waitFor(contentShown);
  });
  after(() => app?.close());

  test('the page opens the file and the window title names it', async () => {
    assert.match(await app.execute(`return ${documentRoot}.querySelector("h1").textContent`), /Spine check/);
    await app.waitForWindowTitle('notes.md — Quillmere');
  });

  test('the pending path is handed out once', async () => {
    const reply = await app.invoke('initial_file');
    assert.deepEqual(reply, { status: 200, body: 'null' });
  });

  test('read_markdown answers the text itself, its failures a JSON message', async () => {
    const read = (path) => app.executeAsync(
      `const [path, done] = arguments;
       fetch('ipc://localhost/read_markdown', { method: 'POST', body: JSON.stringify({ path }),
         headers: { 'content-type': 'application/json' } })
         .then(async (r) => done({ status: r.status, type: r.headers.get('content-type'), body: await r.text() }),
               (e) => done({ status: 0, body: String(e) }));`, path);
    const cases = [
      // Characters JSON would escape arrive as they are.
      { name: 'quotes.md', bytes: Buffer.from('say "hi" \\ \t\u0001 café'),
        want: { status: 200, type: 'text/plain; charset=utf-8', body: 'say "hi" \\ \t\u0001 café' } },
      // Decoding stays the host's: the mark goes, broken bytes become U+FFFD.
      { name: 'marked.md', bytes: Buffer.from([0xef, 0xbb, 0xbf, 0x61, 0xc3, 0x28, 0x62]),
        want: { status: 200, type: 'text/plain; charset=utf-8', body: 'a\ufffd(b' } },
      { name: 'empty.md', bytes: Buffer.alloc(0), want: { status: 200, type: 'text/plain; charset=utf-8', body: '' } },
      { name: 'missing.md', bytes: null,
        want: { status: 400, type: 'application/json', body: '"No such file or directory (os error 2)"' } },
    ];
    for (const { name, bytes, want } of cases) {
      if (bytes) writeFileSync(join(dir, name), bytes);
      assert.deepEqual(await read(join(dir, name)), want, name);
    }
  });

  test('a local picture loads through the asset origin and a remote one is refused', async () => {
    const local = await app.waitFor(
      `const img = ${documentRoot}.querySelector("img[data-path]"); return img && img.complete && img.naturalWidth > 0 && img.src`);
    assert.match(local, /^asset:\/\/localhost\/%2F.*dot%20one\.png$/);
    const note = await app.waitFor(
      `const f = ${documentRoot}.querySelector(".img-fallback-note"); return f && f.textContent`);
    assert.equal(note, 'remote image blocked');
  });

  test('the root document carries the content policy with a digest for each script and workers from itself only', async () => {
    // The page cannot read its own response headers, but a refused request
    // reports the whole policy in force.
    const policy = await app.executeAsync(
      `const done = arguments[0];
       document.addEventListener('securitypolicyviolation', (e) => done(e.originalPolicy), { once: true });
       fetch('https://blocked.invalid/').catch(() => {});`);
    assert.match(policy, /default-src 'self'/);
    const scriptSrc = policy.split(';').map((d) => d.trim()).find((d) => d.startsWith('script-src'));
    // The page script, the exporter, the diagram module, the render worker
    // and the worker's three parts (renderer, YAML reader, emoji table).
    assert.equal(scriptSrc.match(/'sha256-[A-Za-z0-9+/]+=*'/g).length, 7);
    assert.match(scriptSrc, /'self'/);
    assert.match(policy, /worker-src 'self'(;|$)/);
    const evalRefused = await app.execute('try { eval("1"); return false; } catch { return true; }');
    assert.equal(evalRefused, true);
    // A worker made from text in the page would run outside the page's scripts.
    const blobWorker = await app.executeAsync(
      `const done = arguments[0];
       try {
         const worker = new Worker(URL.createObjectURL(new Blob(['postMessage("ran")'])));
         worker.onmessage = ({ data }) => done(data);
         worker.onerror = () => done('refused');
         setTimeout(() => done('silent'), 3000);
       } catch (error) {
         done('refused');
       }`);
    assert.equal(blobWorker, 'refused');
  });

  test('write_file writes bytes that read back equal', async () => {
    const target = join(dir, 'out é.bin');
    const result = await app.executeAsync(
      `const [target, done] = arguments;
       const bytes = new Uint8Array(256).map((_, i) => i);
       const call = (name, init) => fetch('ipc://localhost/' + name, { method: 'POST', ...init });
       (async () => {
         const write = await call('write_file', { body: bytes,
           headers: { 'content-type': 'application/octet-stream', 'x-path': encodeURIComponent(target) } });
         const read = await call('read_binary', { body: JSON.stringify({ path: target }),
           headers: { 'content-type': 'application/json' } });
         const back = new Uint8Array(await read.arrayBuffer());
         done({ write: write.status, read: read.status, same: back.length === 256 && back.every((b, i) => b === i) });
       })().catch((e) => done(String(e)));`,
      target);
    assert.deepEqual(result, { write: 200, read: 200, same: true });
    assert.equal(readFileSync(target).length, 256);
  });

  test('a platform operation outside the permission set is refused', async () => {
    const reply = await app.invoke('dialog.message', { message: 'hi' });
    assert.deepEqual(reply, { status: 400, body: JSON.stringify('Command dialog.message not allowed by ACL') });
  });

  test('the bridge answers nothing but POST', async () => {
    const status = await app.executeAsync(
      'const done = arguments[0]; fetch("ipc://localhost/initial_file").then((r) => done(r.status), () => done("refused"))');
    assert.notEqual(status, 200);
  });

  test('after a reload nothing is pending any more', async () => {
    await app.execute('location.reload()');
    await sleep(500);
    await app.waitFor('return document.readyState === "complete" && document.getElementById("content").hidden');
    assert.equal(await app.execute('return document.getElementById("empty").hidden'), false);
  });
});

test('an argument starting with "-" leaves nothing pending', async () => {
  const dir = makeFolder({ 'file.md': '# Should not open\n' });
  const app = await launchApp({ args: ['-x', join(dir, 'file.md')] });
  try {
    await app.waitFor('return document.readyState === "complete"');
    await sleep(500);
    assert.equal(await app.execute('return document.getElementById("content").hidden'), true);
    assert.deepEqual(await app.invoke('initial_file'), { status: 200, body: 'null' });
  } finally {
    await app.close();
  }
});

test('a file dropped onto the window reaches the page and the view stays', needsX11, async () => {
  const dir = makeFolder({ 'dropped.md': '# Dropped here\n', 'second.md': '# Not this one\n' });
  const app = await launchApp();
  const dragSource = join(binary, '..', 'drag_source');
  const source = spawn(dragSource, ['1040', '40', join(dir, 'dropped.md'), join(dir, 'second.md')], { stdio: 'ignore' });
  try {
    await app.waitFor('return document.readyState === "complete"');
    await sleep(1500);
    // Press on the drag source, then move over the viewer in steps, as a hand would.
    const steps = [['1100', '100'], ['1080', '120'], ['900', '300'], ['600', '400'], ['500', '420']];
    await run('xdotool', ['mousemove', ...steps[0], 'mousedown', '1']);
    for (const step of steps.slice(1)) {
      await run('xdotool', ['mousemove', ...step]);
      await sleep(150);
    }
    await run('xdotool', ['mouseup', '1']);
    await app.waitFor(`return ${documentRoot}.querySelector("h1")?.textContent === "Dropped here"`);
    assert.equal(await app.url(), 'quillmere://app/index.html');
  } finally {
    source.kill();
    await app.close();
  }
});
