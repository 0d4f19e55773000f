// export_pdf in the real program: the command answers at once and exactly
// one "pdf-done" event follows with the outcome.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { promisify } from 'node:util';
import { documentRoot, launchApp, makeFolder } from './driver.mjs';
import { germanDesktop } from './locale.mjs';

const run = promisify(execFile);

// Subscribes as a client of its own, calls export_pdf, and collects every
// "pdf-done" that arrives within a short while after the first one.
const exportScript = `
  const [target, done] = arguments;
  const client = 'pdf-test-' + Math.random();
  const call = (name, args) => fetch('ipc://localhost/' + name, { method: 'POST',
    headers: { 'content-type': 'application/json' }, body: JSON.stringify(args) })
    .then(async (r) => ({ status: r.status, text: await r.text() }));
  (async () => {
    await call('event.listen', { event: 'pdf-done', client });
    const command = await call('export_pdf', { path: target });
    const events = [];
    const deadline = Date.now() + 20000;
    while (Date.now() < deadline) {
      const poll = call('event.next', { client });
      const settle = events.length ? new Promise((r) => setTimeout(() => r(null), 1500)) : new Promise(() => {});
      const reply = await Promise.race([poll, settle]);
      if (!reply) break;
      // Kept as text, so the test sees the members in the order they were sent.
      for (const match of reply.text.matchAll(/"payload":(\\{[^}]*\\})/g)) events.push(match[1]);
    }
    done({ command, events });
  })().catch((e) => done({ error: String(e) }));`;

describe('printing to PDF', () => {
  let app;
  let dir;
  before(async () => {
    dir = makeFolder({ 'doc.md': '# Printed heading\n\nBody text for the PDF.\n\n## Second part\n' });
    app = await launchApp({ args: [join(dir, 'doc.md')] });
    await app.waitFor(`return ${documentRoot}.querySelector("h1")?.textContent === "Printed heading"`);
  });
  after(() => app?.close());

  test('a successful print answers null, then one pdf-done with ok true', async () => {
    const target = join(dir, 'Out Ü.pdf');
    const { command, events } = await app.executeAsync(exportScript, target);
    assert.deepEqual(command, { status: 200, text: 'null' });
    assert.equal(events.length, 1);
    assert.equal(events[0], JSON.stringify({ path: target, ok: true, error: null }));
    assert.equal(readFileSync(target).subarray(0, 5).toString(), '%PDF-');
    const { stdout } = await run('pdftotext', [target, '-']);
    assert.match(stdout, /Printed heading/);
    assert.match(stdout, /Second part/);
    assert.doesNotMatch(stdout, /Save as|Theme:/);
  });

  test('a missing folder ends with ok false and the system text', async () => {
    const target = join(dir, 'missing', 'out.pdf');
    const { command, events } = await app.executeAsync(exportScript, target);
    assert.deepEqual(command, { status: 200, text: 'null' });
    assert.equal(events.length, 1);
    const event = JSON.parse(events[0]);
    assert.equal(event.path, target);
    assert.equal(event.ok, false);
    assert.match(event.error, /No such file or directory/);
    assert.equal(existsSync(join(dir, 'missing')), false);
  });

  test('an empty path still ends with one event', async () => {
    const { command, events } = await app.executeAsync(exportScript, '');
    assert.deepEqual(command, { status: 200, text: 'null' });
    assert.equal(events.length, 1);
    assert.equal(JSON.parse(events[0]).ok, false);
  });
});

// GTK names its file printer in the desktop's language; a printer asked for
// by its English name is not found there and nothing is written.
describe('printing to PDF on a German desktop', () => {
  let app;
  let dir;
  before(async () => {
    dir = makeFolder({ 'doc.md': '# Gedruckt\n\nÄußerst wichtiger Text.\n' });
    app = await launchApp({ args: [join(dir, 'doc.md')], env: await germanDesktop() });
    await app.waitFor(`return ${documentRoot}.querySelector("h1")?.textContent === "Gedruckt"`);
  });
  after(() => app?.close());

  test('the desktop really is German', async () => {
    // GTK's own catalogue answers in German in this environment, so the
    // printer's name differs from the English one.
    const { stdout } = await run('env', ['TEXTDOMAINDIR=/usr/share/locale', 'gettext', 'gtk30', 'Print to File'], {
      env: { ...process.env, ...(await germanDesktop()) },
    });
    assert.notEqual(stdout.trim(), 'Print to File');
  });

  test('export_pdf writes the PDF', async () => {
    const target = join(dir, 'Ausgabe.pdf');
    const { command, events } = await app.executeAsync(exportScript, target);
    assert.deepEqual(command, { status: 200, text: 'null' });
    assert.equal(events.length, 1);
    assert.equal(events[0], JSON.stringify({ path: target, ok: true, error: null }));
    const { stdout } = await run('pdftotext', [target, '-']);
    assert.match(stdout, /Äußerst wichtiger Text/);
  });
});
