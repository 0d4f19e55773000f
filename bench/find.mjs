// Find in the page on the 1 MB mixed document, in the real program: the time
// from the last typed letter of a phrase with over a thousand matches to the
// first match being selected, and the longest time the page stops answering
// meanwhile (timer gaps), counting included. The baseline is the goal: a
// first match within 200 ms.
import { execFile } from 'node:child_process';
import { rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { performance } from 'node:perf_hooks';
import { promisify } from 'node:util';
import { launchApp, makeFolder, sleep } from '../tests/app/driver.mjs';
import { mixedDocument } from './lib/documents.mjs';

const run = promisify(execFile);
const goalMs = 200;
// Once per section of the document: about a thousand matches.
const phrase = 'open item with';

const dir = makeFolder({ 'big.md': mixedDocument(1024 * 1024) });
const app = await launchApp({ args: [join(dir, 'big.md')] });
try {
  await app.waitFor(`return document.getElementById('filename').textContent === 'big.md'
    && !document.documentElement.hasAttribute('aria-busy')`, { timeout: 300_000, interval: 250 });
  await app.execute(`
    const beat = { last: performance.now(), longest: 0 };
    window.benchBeat = beat;
    const tick = () => { const now = performance.now(); beat.longest = Math.max(beat.longest, now - beat.last); beat.last = now; setTimeout(tick, 5); };
    tick();`);
  const windowId = (await run('xdotool', ['search', '--classname', 'quillmere'])).stdout.trim().split('\n').pop();
  await run('xdotool', ['windowfocus', '--sync', windowId]).catch(() => {});
  await run('xdotool', ['key', '--window', windowId, 'ctrl+f']);
  await sleep(500);
  await run('xdotool', ['type', '--window', windowId, '--delay', '30', phrase]);
  const typed = performance.now();
  let found = 0;
  for (;;) {
    const selection = await app.execute('return String(window.getSelection()).toLowerCase()');
    if (selection === phrase) { found = performance.now() - typed; break; }
    if (performance.now() - typed > 600_000) throw new Error('find never selected the phrase');
    await sleep(10);
  }
  // Let counting run its course before reading the longest stall.
  await sleep(3000);
  const stall = await app.execute('return window.benchBeat.longest');
  console.log(`find-first-match-1mb: ratio ${(found / goalMs).toFixed(2)} (ours ${found.toFixed(0)} ms, baseline ${goalMs} ms goal)`);
  console.log(`find-longest-stall-1mb: ratio ${(stall / 50).toFixed(2)} (ours ${stall.toFixed(0)} ms, baseline 50 ms goal)`);
} finally {
  await app.close();
  rmSync(dir, { recursive: true, force: true });
}
