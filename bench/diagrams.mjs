// Drawing diagrams in the real program: a document with 20 diagrams
// (flowcharts and sequence diagrams) opened the way a drop opens it.
//   diagrams-complete-20       until every diagram is drawn
//   diagrams-longest-stall-20  the longest time the page runs no timer meanwhile
// The baseline draws the same diagrams in the same page with the same module,
// one after the other without a break: the time the drawing itself takes, and
// the stall a viewer that draws them all at once would cause.
// The first run loads the diagram module; the median leaves that out.
import { join } from 'node:path';
import { readdirSync, writeFileSync } from 'node:fs';
import { launchApp, makeFolder, sleep } from '../tests/app/driver.mjs';

const runs = Number(process.env.BENCH_RUNS || 3);
const count = 20;
const caseLimit = 120_000;

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const line = (name, ours, baseline) => console.log(
  `${name}: ratio ${(ours / baseline).toFixed(2)} (ours ${ours.toFixed(0)} ms, baseline ${baseline.toFixed(0)} ms)`);

function diagramSource(index) {
  if (index % 2 === 0) {
    return `flowchart LR\n  A${index}[Start ${index}] --> B${index}{Check ${index}}\n`
      + `  B${index} -->|yes| C${index}[Done]\n  B${index} -->|no| D${index}[Retry]\n  D${index} --> A${index}`;
  }
  return `sequenceDiagram\n  Alice->>Bob: Request ${index}\n  Bob->>Carol: Forward\n`
    + '  Carol-->>Bob: Answer\n  Bob-->>Alice: Reply';
}
const sources = Array.from({ length: count }, (_, i) => diagramSource(i));
const body = sources.map((source, i) => `## Part ${i}\n\nSome text before diagram ${i}.\n\n\`\`\`mermaid\n${source}\n\`\`\`\n`).join('\n');

// Opens the file as a drop does, notes the longest gap between timer beats,
// and stops when every diagram of the document is drawn.
const measureScript = `
  const [path, count, title] = arguments;
  const started = performance.now();
  const result = { complete: null, stall: 0 };
  window.benchDiagrams = result;
  let last = started;
  const beat = () => {
    const now = performance.now();
    result.stall = Math.max(result.stall, now - last);
    last = now;
    if (result.complete === null) setTimeout(beat, 5);
  };
  beat();
  const root = document.getElementById('content').shadowRoot;
  const frame = () => {
    const drawn = root.querySelectorAll('.mermaid-diagram').length;
    if (root.querySelector('h1')?.textContent === title && drawn === count && root.querySelector('pre.mermaid-source') === null) {
      result.complete = performance.now() - started;
      return;
    }
    if (performance.now() - started > ${caseLimit}) { result.complete = -1; return; }
    requestAnimationFrame(frame);
  };
  requestAnimationFrame(frame);
  fetch('ipc://localhost/event.emit', { method: 'POST', headers: { 'content-type': 'application/json' },
    body: JSON.stringify({ event: 'drag-drop', payload: { paths: [path], position: { x: 0, y: 0 } } }) });
  return true;`;

// The same diagrams drawn one after the other with the page's own module.
const baselineScript = `
  const [sources, module, done] = arguments;
  (async () => {
    const { drawDiagram } = await import(module);
    const result = { complete: 0, stall: 0 };
    let last = performance.now();
    let running = true;
    const beat = () => { const now = performance.now(); result.stall = Math.max(result.stall, now - last); last = now; if (running) setTimeout(beat, 5); };
    beat();
    const started = performance.now();
    for (const source of sources) await drawDiagram(source, 'light');
    result.complete = performance.now() - started;
    await new Promise((resolve) => setTimeout(resolve, 20));
    running = false;
    done(result);
  })().catch((error) => done({ error: String(error) }));`;

// The module's address on the page origin, from the build the program embeds.
const distDir = process.env.QUILLMERE_PAGE_DIST;
if (!distDir) throw new Error('QUILLMERE_PAGE_DIST names the built page');
const moduleName = readdirSync(join(distDir, 'assets')).find((name) => /^diagram-[\w-]+\.js$/.test(name));
const moduleAddress = `/assets/${moduleName}`;

const dir = makeFolder({ 'fine.md': '# Fine\n' });
const app = await launchApp({ args: [join(dir, 'fine.md')] });
try {
  await app.waitFor('return document.getElementById("content")?.shadowRoot?.textContent.includes("Fine")', { timeout: 60_000 });
  const ours = { complete: [], stall: [] };
  const baseline = { complete: [], stall: [] };
  for (let run = 0; run <= runs; run += 1) {
    const name = `diagrams-${run}.md`;
    writeFileSync(join(dir, name), `# Diagrams ${run}\n\n${body}`);
    await app.execute(measureScript, join(dir, name), count, `Diagrams ${run}`);
    const result = await app.waitFor('return window.benchDiagrams.complete !== null && window.benchDiagrams',
      { timeout: caseLimit + 30_000, interval: 250 });
    if (result.complete < 0) throw new Error(`${name}: the diagrams were never all drawn`);
    await sleep(500);
    const alone = await app.executeAsync(baselineScript, sources, moduleAddress);
    if (alone.error) throw new Error(`baseline: ${alone.error}`);
    // The first run also loads the module and warms the library up.
    if (run === 0) continue;
    ours.complete.push(result.complete);
    ours.stall.push(result.stall);
    baseline.complete.push(alone.complete);
    baseline.stall.push(alone.stall);
  }
  line(`diagrams-complete-${count}`, median(ours.complete), median(baseline.complete));
  line(`diagrams-longest-stall-${count}`, median(ours.stall), median(baseline.stall));
} finally {
  await app.close();
}
