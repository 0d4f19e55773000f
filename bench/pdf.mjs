// PDF export of a 50-page document, cold against cold: the first export_pdf
// of a freshly started real program (from the call to its "pdf-done" event)
// against a freshly started bare WebKitGTK window printing the same rendered
// page with the same print path. Needs the automation build (bench/run builds
// one) and a display.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { launchApp } from '../tests/app/driver.mjs';

const bare = resolve(process.env.QUILLMERE_BARE || 'build/bench/bare_webview');
const rounds = Number(process.env.BENCH_ROUNDS || 3);
const dir = mkdtempSync(join(tmpdir(), 'quillmere-pdf-bench-'));

// About fifty A4 pages of headings, prose, lists, code and a table.
const sections = [];
for (let i = 1; i <= 50; i += 1) {
  sections.push(`## Chapter ${i}\n\n${'A paragraph of ordinary prose that fills the line and wraps. '.repeat(16)}\n\n`
    + `- first point ${i}\n- second point\n\n\`\`\`js\nconst value${i} = compute(${i});\n\`\`\`\n\n`
    + `| Key | Value |\n|---|---:|\n| a | ${i} |\n| b | ${i * 2} |\n\n`
    + `${'More text to push the chapter onto a page of its own. '.repeat(28)}\n\n`);
}
writeFileSync(join(dir, 'long.md'), `# Fifty pages\n\n${sections.join('')}`);

const exportScript = `
  const [target, done] = arguments;
  const client = 'bench-' + Math.random();
  const call = (name, args) => fetch('ipc://localhost/' + name, { method: 'POST',
    headers: { 'content-type': 'application/json' }, body: JSON.stringify(args) }).then((r) => r.json());
  (async () => {
    await call('event.listen', { event: 'pdf-done', client });
    const started = performance.now();
    await call('export_pdf', { path: target });
    for (;;) {
      const batch = await call('event.next', { client });
      if (batch.some((e) => e.payload.path === target)) break;
    }
    done(performance.now() - started);
  })().catch((e) => done(String(e)));`;

const median = (values) => values.sort((a, b) => a - b)[Math.floor(values.length / 2)];
const opened = 'return document.getElementById("content")?.shadowRoot?.querySelector("h1")?.textContent === "Fifty pages"';
const times = [];
let pageFile;
for (let round = 0; round < rounds; round += 1) {
  const app = await launchApp({ args: [join(dir, 'long.md')] });
  try {
    await app.waitFor(opened, { timeout: 60000 });
    const time = await app.executeAsync(exportScript, join(dir, `ours-${round}.pdf`));
    if (typeof time !== 'number') throw new Error(time);
    times.push(time);
    if (!pageFile) {
      // The same rendered page, styles inlined, for the bare window.
      const html = await app.execute(`
        const css = [...document.styleSheets].flatMap((s) => [...s.cssRules].map((r) => r.cssText)).join('\\n');
        const clone = document.documentElement.cloneNode(true);
        clone.querySelectorAll('script, link').forEach((e) => e.remove());
        const style = document.createElement('style');
        style.textContent = css;
        clone.querySelector('head').append(style);
        return '<!doctype html>' + clone.outerHTML;`);
      pageFile = join(dir, 'page.html');
      writeFileSync(pageFile, html);
    }
  } finally {
    await app.close();
  }
}
const ours = median(times);
const baselineTimes = [];
for (let round = 0; round < rounds; round += 1) {
  const out = execFileSync(bare, [pageFile, join(dir, `bare-${round}.pdf`)],
    { encoding: 'utf8', timeout: 120000, env: { ...process.env, WEBKIT_DISABLE_COMPOSITING_MODE: '1' } });
  baselineTimes.push(Number(out.trim().split('\n').pop()));
}
const baseline = median(baselineTimes);
const pages = execFileSync('pdfinfo', [join(dir, 'ours-0.pdf')], { encoding: 'utf8' }).match(/Pages:\s+(\d+)/)[1];
console.log(`pdf-export-${pages}-pages: ratio ${(ours / baseline).toFixed(2)} (ours ${ours.toFixed(0)} ms, baseline ${baseline.toFixed(0)} ms)`);
rmSync(dir, { recursive: true, force: true });
