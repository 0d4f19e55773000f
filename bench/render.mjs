// Times the page's rendering of a 1 MB mixed Markdown document against
// markdown-it's bare render of the same text, both in the same Chromium, and
// the longest time the page stops answering meanwhile against the same.
//
//   QUILLMERE_PAGE_DIST=page/dist node bench/render.mjs
//
// "ours" runs from the moment the page has the file's text (the end of the
// read_markdown answer) to the moment the rendered document is in place; it
// therefore covers decoding the answer, Markdown, highlighting, math,
// sanitizing, the picture and heading passes and the DOM replacement.
import { readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { imagesSettled, launchBrowser, openViewer, pageReady, pathIn } from '../tests/page/harness.mjs';

const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
// Up to three runs each, fewer when the machine is slow, to stay within a minute.
const runs = 3;
const budgetMs = 30_000;

function mixedDocument(size) {
  const parts = [];
  let length = 0;
  for (let i = 0; length < size; i += 1) {
    const section = `## Section ${i}: notes & results

A paragraph with *emphasis*, **strong text**, \`inline code\`, a [link](other-${i}.md#part)
and https://example.com/page/${i}, plus inline math $a_${i} = \\frac{x^2}{${i + 1}}$ and a
footnote reference.[^n${i}] Prices like $5 and $6 stay text; a soft
line break follows here.

- [x] finished item ${i}
- [ ] open item with ~~struck~~ text
  1. nested ordered
  2. list

| Name | Count | Share |
|:-----|------:|:-----:|
| alpha | ${i} | 0.${i % 10} |
| beta | ${i * 2} | 0.${(i * 7) % 10} |

\`\`\`javascript
function step${i}(value) {
  // Keeps the running total.
  return value.map((x) => x * ${i} + 1).filter(Boolean);
}
\`\`\`

\`\`\`python
def step_${i}(values):
    return [v * ${i} for v in values if v]
\`\`\`

> A quote with ${i % 20 === 0 ? `a picture ![figure ${i}](img/figure-${i}.png)` : 'no picture'} inside.

${i % 4 === 0 ? `$$
\\sum_{k=1}^{${i + 2}} k^2 = \\frac{n(n+1)(2n+1)}{6}
$$
` : ''}
[^n${i}]: The note for section ${i}.

`;
    parts.push(section);
    length += section.length;
  }
  return parts.join('');
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

const text = mixedDocument(1024 * 1024);
const browser = await launchBrowser();
const viewer = await openViewer(browser, { viewport: { width: 1000, height: 800 } });
try {
  const { page } = viewer;
  const target = pathIn(viewer.dir, 'bench.md');
  writeFileSync(target, text);
  await pageReady(page);
  const ours = [];
  const stalls = [];
  const started = Date.now();
  for (let run = 0; run < runs && (run === 0 || Date.now() - started < budgetMs); run += 1) {
    await page.evaluate(() => {
      performance.setResourceTimingBufferSize(1_000_000);
      performance.clearResourceTimings();
      // The longest time the page goes without running a timer: how long
      // it stops answering input while it renders.
      const beat = { last: performance.now(), longest: 0, stop: false };
      window.__benchBeat = beat;
      const tick = () => {
        const now = performance.now();
        beat.longest = Math.max(beat.longest, now - beat.last);
        beat.last = now;
        if (!beat.stop) setTimeout(tick, 5);
      };
      tick();
      window.__benchRendered = new Promise((resolve) => {
        const observer = new MutationObserver(() => { observer.disconnect(); resolve(performance.now()); });
        observer.observe(document.getElementById('content'), { childList: true });
      });
    });
    viewer.host.emit('open-file', target);
    ours.push(await page.evaluate(async () => {
      const done = await window.__benchRendered;
      const read = performance.getEntriesByType('resource').filter((e) => e.name.endsWith('/read_markdown')).at(-1);
      return done - read.responseEnd;
    }));
    await page.waitForFunction(() => !document.documentElement.hasAttribute('aria-busy'), null, { timeout: 120_000 });
    stalls.push(await page.evaluate(() => {
      window.__benchBeat.stop = true;
      return window.__benchBeat.longest;
    }));
    // The pictures of one run must not load during the next.
    await imagesSettled(page, { timeout: 60_000 });
  }

  await page.evaluate(readFileSync(path.join(repo, 'page/node_modules/markdown-it/dist/markdown-it.min.js'), 'utf8'));
  const baseline = await page.evaluate(({ source, times }) => {
    const md = window.markdownit();
    const out = [];
    for (let run = 0; run < times; run += 1) {
      const start = performance.now();
      md.render(source);
      out.push(performance.now() - start);
    }
    return out;
  }, { source: text, times: ours.length });

  const a = median(ours);
  const b = median(baseline);
  console.log(`render-1mb: ratio ${(a / b).toFixed(2)} (ours ${a.toFixed(0)} ms, baseline ${b.toFixed(0)} ms)`);
  // Against the same bare render: a page that rendered in one go could not
  // answer for at least that long.
  const stall = median(stalls);
  console.log(`render-1mb-longest-stall: ratio ${(stall / b).toFixed(2)} (ours ${stall.toFixed(0)} ms, baseline ${b.toFixed(0)} ms)`);
} finally {
  await viewer.close();
  await browser.close();
}
