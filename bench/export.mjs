// Export speed on a large rendered document, against pandoc converting the
// same Markdown: plain text, then Word. Prints one line per figure:
//   export-text: ratio R (ours A ms, baseline B ms)
// R below 1 means the page is faster. Needs a built page (QUILLMERE_PAGE_DIST,
// default page/dist), /usr/bin/chromium and pandoc on the PATH.
import { execFile } from 'node:child_process';
import { mkdtemp, readdir, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { performance } from 'node:perf_hooks';
import { distDir, launchBrowser, openViewer, renderMarkdown } from '../tests/page/harness.mjs';

const SECTIONS = Number(process.env.BENCH_SECTIONS || 100);
const RUNS = Number(process.env.BENCH_RUNS || 5);

function section(i) {
  return `## Section ${i}

Paragraph ${i} with **bold**, *italic*, \`code\`, a [link](https://example.com/${i}) and
math $a_${i} + b^2$ and a note[^n${i}].

- item one of ${i}
- item two with [ ] nothing
  - nested ${i}
    1. deep
    2. deeper
- [x] task ${i}

> Quoted ${i}, with a second line
> and a third.

| Name | Value | Note |
|------|------:|:----:|
| a${i} | ${i * 3} | first |
| b${i} | ${i * 7} | second, longer text |

\`\`\`js
function f${i}(x) {
  // comment ${i}
  return x * ${i} + "text";
}
\`\`\`

$$
\\sum_{k=1}^{${i}} k^2
$$

[^n${i}]: Note ${i} text.
`;
}

const markdown = `# Benchmark\n\n${Array.from({ length: SECTIONS }, (_, i) => section(i + 1)).join('\n')}`;

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
};

function run(command, args) {
  return new Promise((resolve, reject) => {
    execFile(command, args, { maxBuffer: 256 * 1024 * 1024 }, (error) => (error ? reject(error) : resolve()));
  });
}

async function timePandoc(input, output, format) {
  const times = [];
  for (let i = 0; i < RUNS; i += 1) {
    const start = performance.now();
    await run('pandoc', ['-f', 'markdown', '-t', format, '-o', output, input]);
    times.push(performance.now() - start);
  }
  return median(times);
}

await run('pandoc', ['--version']).catch(() => {
  console.error('bench/export.mjs needs pandoc on the PATH (apt-get install pandoc)');
  process.exit(1);
});

const work = await mkdtemp(path.join(tmpdir(), 'quillmere-bench-'));
const browser = await launchBrowser();
try {
  const input = path.join(work, 'bench.md');
  await writeFile(input, markdown);

  const viewer = await openViewer(browser);
  viewer.page.setDefaultTimeout(300_000);
  await renderMarkdown(viewer.page, markdown, input);
  const chunk = (await readdir(path.join(distDir, 'assets'))).find((name) => /^export-.*\.js$/.test(name));
  // The exporter module as the save flow loads it, timed inside the page.
  const ours = await viewer.page.evaluate(async ({ url, runs }) => {
    const { toText, toDocx } = await import(url);
    const root = document.getElementById('content');
    const pick = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
    const text = [];
    const docx = [];
    for (let i = 0; i < runs; i += 1) {
      let start = performance.now();
      toText(root);
      text.push(performance.now() - start);
      start = performance.now();
      await toDocx(root);
      docx.push(performance.now() - start);
    }
    return { text: pick(text), docx: pick(docx) };
  }, { url: `/assets/${chunk}`, runs: RUNS });
  await viewer.close();

  const baseline = {
    text: await timePandoc(input, path.join(work, 'bench.txt'), 'plain'),
    docx: await timePandoc(input, path.join(work, 'bench.docx'), 'docx'),
  };
  for (const kind of ['text', 'docx']) {
    const ratio = ours[kind] / baseline[kind];
    console.log(`export-${kind}: ratio ${ratio.toFixed(3)} (ours ${ours[kind].toFixed(1)} ms, baseline ${baseline[kind].toFixed(1)} ms)`);
  }
} finally {
  await browser.close();
  await rm(work, { recursive: true, force: true });
}
