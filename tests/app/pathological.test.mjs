// Pathological Markdown in the real program: each document either renders or
// ends in a "Could not open file" message within a bounded time, the page
// never stops answering for long meanwhile, the content process survives,
// and a good document opens afterwards. The times of every case are measured
// and printed, so slow cases show up before they hang.
import assert from 'node:assert/strict';
import { rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { documentRoot, launchApp, sleep } from './driver.mjs';
import { pathologicalCases, writePathologicalFiles } from '../fixtures-pathological/generate.mjs';

// Beyond this the page counts as hung. Generous: the machine may be loaded.
const hangLimit = 120_000;
// The longest the page may go without running a timer, that is without
// answering input or painting. A large document takes a few seconds on a
// quiet machine; without building in slices the worst took half a minute.
const stallLimit = 15_000;

// The page's main thread is busy while it renders, so one WebDriver call may
// block for long; each is cut off by the deadline instead of waiting forever.
async function pollUntil(app, script, deadline) {
  for (;;) {
    const left = deadline - Date.now();
    if (left <= 0) return null;
    let result;
    try {
      result = await Promise.race([app.execute(script), sleep(left).then(() => null)]);
    } catch (error) {
      // A crashed content process ends the session; everything else is retried.
      if (/crash/i.test(error.message)) throw new Error(`the content process crashed: ${error.message}`);
      result = null;
    }
    if (result) return result;
    await sleep(100);
  }
}

// What the page shows once an open of the file name has finished: the
// document (the label names it) or the failure message.
const outcomeScript = (name) => `
  const empty = document.getElementById('empty');
  if (!empty.hidden && empty.textContent.startsWith('Could not open file: ')) return empty.textContent;
  const label = document.getElementById('filename').textContent;
  return label === ${JSON.stringify(name)} && !document.getElementById('content').hidden && 'rendered';`;

// True once a large document has placed all its blocks.
const completeScript = `return !document.documentElement.hasAttribute('aria-busy');`;

// A timer that notes the longest time between its runs: while the page's
// thread is busy, no timer runs, no input is handled and nothing is painted.
const heartbeatScript = `
  const beat = { last: performance.now(), longest: 0, stop: false };
  window.testHeartbeat = beat;
  const tick = () => {
    const now = performance.now();
    beat.longest = Math.max(beat.longest, now - beat.last);
    beat.last = now;
    if (!beat.stop) setTimeout(tick, 10);
  };
  tick();
  return true;`;

describe('pathological Markdown', () => {
  let app;
  let dir;
  let files;
  const timings = [];

  async function startProgram() {
    app = await launchApp({ args: [join(dir, 'fine.md')] });
    await app.waitFor(`return ${documentRoot}.querySelector("h1")?.textContent === "Fine"`, { timeout: 30000 });
  }

  before(async () => {
    ({ dir, files } = writePathologicalFiles());
    writeFileSync(join(dir, 'fine.md'), '# Fine\n');
    await startProgram();
  });

  after(async () => {
    await app?.close();
    if (dir) rmSync(dir, { recursive: true, force: true });
    const width = Math.max(...timings.map(([name]) => name.length));
    const ms = (value) => `${value} ms`.padEnd(9);
    console.log(`\n${'case'.padEnd(width)}  shown      complete   stall      size      outcome`);
    for (const [name, shown, complete, stall, bytes, outcome] of timings) {
      console.log(`${name.padEnd(width)}  ${ms(shown)}  ${ms(complete)}  ${ms(stall)}  ${`${(bytes / 1024).toFixed(0)} kB`.padEnd(8)}  ${outcome}`);
    }
    const worst = (column) => timings.reduce((top, row) => (row[column] > top[column] ? row : top));
    if (timings.length) {
      console.log(`worst time to complete: ${worst(2)[0]}, ${worst(2)[2]} ms`);
      console.log(`longest stall: ${worst(3)[0]}, ${worst(3)[3]} ms`);
    }
  });

  // Opens a path the way a drop does, through the host's own event.
  const open = (path) => app.invoke('event.emit', { event: 'drag-drop', payload: { paths: [path], position: { x: 0, y: 0 } } });

  async function openFine() {
    await open(join(dir, 'fine.md'));
    const shown = await pollUntil(app, outcomeScript('fine.md'), Date.now() + 60_000);
    assert.equal(shown, 'rendered', 'the good document opens again');
  }

  for (const [name, description] of pathologicalCases) {
    test(`${name}: ${description}`, { timeout: hangLimit + 90_000 }, async () => {
      const file = files.find((entry) => entry.name === name);
      await openFine();
      await app.execute(heartbeatScript);
      const start = Date.now();
      await open(file.path);
      const outcome = await pollUntil(app, outcomeScript(`${name}.md`), start + hangLimit);
      const shown = Date.now() - start;
      const complete = outcome && await pollUntil(app, completeScript, start + hangLimit);
      const ms = Date.now() - start;
      const stall = Math.round(await app.execute('window.testHeartbeat.stop = true; return window.testHeartbeat.longest;'));
      timings.push([name, shown, ms, stall, file.bytes, outcome ?? 'HUNG']);
      assert.ok(outcome, `${name} neither rendered nor failed within ${hangLimit} ms`);
      assert.ok(outcome === 'rendered' || outcome.startsWith('Could not open file: '), outcome);
      assert.ok(complete, `${name} was still being displayed after ${hangLimit} ms`);
      assert.ok(stall < stallLimit, `${name} kept the page from answering for ${stall} ms`);
      // A crash would have reloaded the page with ?restored=1.
      assert.equal(await app.url(), 'quillmere://app/index.html');
      await openFine();
      // After a heavy case (a long one, or a large document however quickly
      // it was shown) the content process keeps a large heap for a while; a
      // fresh program keeps the next case's time its own.
      if (ms > 5000 || file.bytes > 1024 * 1024) {
        await app.close();
        await startProgram();
      }
    });
  }
});
