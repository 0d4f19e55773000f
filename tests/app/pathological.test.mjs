// Pathological Markdown in the real program: each document either renders or
// ends in a "Could not open file" message within a bounded time, the content
// process survives, and a good document opens afterwards. The time of every
// case is measured and printed, so slow cases show up before they hang.
import assert from 'node:assert/strict';
import { rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { launchApp, sleep } from './driver.mjs';
import { pathologicalCases, writePathologicalFiles } from '../fixtures-pathological/generate.mjs';

// Beyond this the page counts as hung. Generous: the machine may be loaded.
const hangLimit = 120_000;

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

describe('pathological Markdown', () => {
  let app;
  let dir;
  let files;
  const timings = [];

  async function startProgram() {
    app = await launchApp({ args: [join(dir, 'fine.md')] });
    await app.waitFor('return document.querySelector("#content h1")?.textContent === "Fine"', { timeout: 30000 });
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
    console.log(`\n${'case'.padEnd(width)}  time      size      outcome`);
    for (const [name, ms, bytes, outcome] of timings) {
      console.log(`${name.padEnd(width)}  ${`${ms} ms`.padEnd(8)}  ${`${(bytes / 1024).toFixed(0)} kB`.padEnd(8)}  ${outcome}`);
    }
    if (timings.length) {
      const [name, ms] = timings.reduce((worst, row) => (row[1] > worst[1] ? row : worst));
      console.log(`worst: ${name}, ${ms} ms`);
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
      const start = Date.now();
      await open(file.path);
      const outcome = await pollUntil(app, outcomeScript(`${name}.md`), start + hangLimit);
      const ms = Date.now() - start;
      timings.push([name, ms, file.bytes, outcome ?? 'HUNG']);
      assert.ok(outcome, `${name} neither rendered nor failed within ${hangLimit} ms`);
      assert.ok(outcome === 'rendered' || outcome.startsWith('Could not open file: '), outcome);
      // A crash would have reloaded the page with ?restored=1.
      assert.equal(await app.url(), 'quillmere://app/index.html');
      await openFine();
      // After a heavy case the content process keeps a large heap for a while;
      // a fresh program keeps the next case's time its own.
      if (ms > 5000) {
        await app.close();
        await startProgram();
      }
    });
  }
});
