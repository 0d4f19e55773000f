// Rendering in the real program against a naive viewer in the same web view
// (bench/naive: markdown-it with the same plugins + innerHTML + layout, no
// sanitizing), for 20 KB, 200 KB and 1 MB mixed documents:
//   render-first-screen-*   until the document's first screen is painted
//   render-complete-*       until the whole document is displayed
//   render-longest-stall-*  the longest time the page runs no timer meanwhile
//                           (the naive viewer's stall is its whole render)
// and the longest stall over the pathological set, against the 50 ms goal.
//
// "ours" starts when the page asks the host to open the file (a drop), so it
// also covers reading it through the bridge; the naive viewer starts with
// the text already in memory. Needs the automation build and a display.
import { join } from 'node:path';
import { writeFileSync } from 'node:fs';
import { launchApp, makeFolder, sleep } from '../tests/app/driver.mjs';
import { pathologicalCases, writePathologicalFiles } from '../tests/fixtures-pathological/generate.mjs';
import { mixedDocument } from './lib/documents.mjs';
import { naivePage, naiveRender } from './lib/naive.mjs';

const runs = Number(process.env.BENCH_RUNS || 3);
const sizes = [['20kb', 20 * 1024], ['200kb', 200 * 1024], ['1mb', 1024 * 1024]];
const stallGoal = 50;
const caseLimit = 180_000;

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const line = (name, ours, baseline, unit = ' ms') => console.log(
  `${name}: ratio ${(ours / baseline).toFixed(2)} (ours ${ours.toFixed(0)}${unit}, baseline ${baseline.toFixed(0)}${unit})`);

// Runs in the page: opens the file the way a drop does and watches every
// frame for the document's first screen and its end, with a timer that notes
// the longest gap. Results land in window.benchRender.
const measureScript = `
  const [path, title, notes, name] = arguments;
  const started = performance.now();
  const result = { firstScreen: null, complete: null, stall: 0, error: null };
  window.benchRender = result;
  let last = started;
  const beat = () => {
    const now = performance.now();
    result.stall = Math.max(result.stall, now - last);
    last = now;
    if (result.complete === null) setTimeout(beat, 5);
  };
  beat();
  // The content may sit in a shadow root of its own.
  const scopes = () => {
    const content = document.getElementById('content');
    return [content, content.shadowRoot, ...[...content.children].map((e) => e.shadowRoot)].filter(Boolean);
  };
  const visible = (element) => element && element.getClientRects().length > 0;
  const frame = () => {
    const now = performance.now();
    const content = document.getElementById('content');
    const heading = scopes().map((s) => s.querySelector('h1')).find((h) => h && h.textContent === title);
    if (heading && visible(heading) && !content.hidden) {
      if (result.firstScreen === null
        && (content.getBoundingClientRect().bottom >= innerHeight || result.complete !== null)) {
        result.firstScreen = now - started;
      }
      const footnotes = scopes().map((s) => s.querySelector('.footnotes')).find(Boolean);
      const done = visible(footnotes) && footnotes.querySelectorAll('li').length === notes
        && document.getElementById('filename').textContent === name
        && !document.documentElement.hasAttribute('aria-busy');
      if (done) {
        if (result.firstScreen === null) result.firstScreen = now - started;
        // The frame after this one has painted it.
        requestAnimationFrame(() => { result.complete = performance.now() - started; });
        return;
      }
    }
    if (now - started > ${caseLimit}) { result.error = 'never completed'; result.complete = -1; return; }
    requestAnimationFrame(frame);
  };
  requestAnimationFrame(frame);
  fetch('ipc://localhost/event.emit', { method: 'POST', headers: { 'content-type': 'application/json' },
    body: JSON.stringify({ event: 'drag-drop', payload: { paths: [path], position: { x: 0, y: 0 } } }) });
  return true;`;

const dir = makeFolder({ 'fine.md': '# Fine\n' });
const app = await launchApp({ args: [join(dir, 'fine.md')] });
const results = {};
try {
  await app.waitFor('const content = document.getElementById("content"); return (content?.shadowRoot ?? content)?.textContent.includes("Fine")', { timeout: 60_000 });
  for (const [label, size] of sizes) {
    const ours = { firstScreen: [], complete: [], stall: [] };
    const body = mixedDocument(size);
    const notes = (body.match(/^\[\^n\d+\]:/gm) || []).length;
    for (let run = 0; run < runs; run += 1) {
      const title = `Bench ${label} ${run}`;
      const name = `bench-${label}-${run}.md`;
      writeFileSync(join(dir, name), `# ${title}\n\n${body}`);
      await app.execute(measureScript, join(dir, name), title, notes, name);
      const result = await app.waitFor('return window.benchRender.complete !== null && window.benchRender',
        { timeout: caseLimit + 30_000, interval: 250 });
      if (result.error) throw new Error(`${name}: ${result.error}`);
      for (const key of Object.keys(ours)) ours[key].push(result[key]);
      await sleep(500);
    }
    const page = await naivePage(`# Naive\n\n${body}`);
    const naive = { firstScreen: [], complete: [], stall: [] };
    for (let run = 0; run < runs; run += 1) {
      const result = await naiveRender(page);
      for (const key of Object.keys(naive)) naive[key].push(result[key]);
    }
    results[label] = { ours, naive };
    line(`render-first-screen-${label}`, median(ours.firstScreen), median(naive.firstScreen));
    line(`render-complete-${label}`, median(ours.complete), median(naive.complete));
    line(`render-longest-stall-${label}`, median(ours.stall), median(naive.stall));
  }
} finally {
  await app.close();
}

// The pathological set, each case opened once in a fresh program after a
// small document; the worst stall counts.
if (process.env.BENCH_PATHOLOGICAL !== '0') {
  const { dir: casesDir, files } = writePathologicalFiles();
  writeFileSync(join(casesDir, 'fine.md'), '# Fine\n');
  let worst = { stall: 0, name: '' };
  for (const [name] of pathologicalCases) {
    const file = files.find((entry) => entry.name === name);
    const caseApp = await launchApp({ args: [join(casesDir, 'fine.md')] });
    try {
      await caseApp.waitFor('const content = document.getElementById("content"); return (content?.shadowRoot ?? content)?.textContent.includes("Fine")', { timeout: 60_000 });
      await caseApp.execute(`
        const beat = { last: performance.now(), longest: 0, stop: false };
        window.benchBeat = beat;
        const tick = () => { const now = performance.now(); beat.longest = Math.max(beat.longest, now - beat.last);
          beat.last = now; if (!beat.stop) setTimeout(tick, 5); };
        tick();
        fetch('ipc://localhost/event.emit', { method: 'POST', headers: { 'content-type': 'application/json' },
          body: JSON.stringify({ event: 'drag-drop', payload: { paths: [arguments[0]], position: { x: 0, y: 0 } } }) });
        return true;`, file.path);
      const shown = await caseApp.waitFor(`
        const empty = document.getElementById('empty');
        const failed = !empty.hidden && empty.textContent.startsWith('Could not open file: ');
        const rendered = document.getElementById('filename').textContent === ${JSON.stringify(`${name}.md`)}
          && !document.documentElement.hasAttribute('aria-busy');
        return failed || rendered;`, { timeout: caseLimit, interval: 250 }).then(() => true, () => false);
      await sleep(200);
      const stall = await caseApp.execute('window.benchBeat.stop = true; return window.benchBeat.longest;');
      const value = shown ? stall : caseLimit;
      console.error(`  pathological ${name}: longest stall ${value.toFixed(0)} ms${shown ? '' : ' (did not finish)'}`);
      if (value > worst.stall) worst = { stall: value, name };
    } finally {
      await caseApp.close();
    }
  }
  console.error(`  worst pathological case: ${worst.name}`);
  console.log(`render-longest-stall-pathological: ratio ${(worst.stall / stallGoal).toFixed(2)} (ours ${worst.stall.toFixed(0)} ms, baseline ${stallGoal} ms goal)`);
}
