// Formulas far from the view wait as placeholders holding their source and
// get KaTeX's markup when they come near it; exports and printouts always
// see every formula typeset, and a document that replaces another stops the
// other's typesetting.
import assert from 'node:assert/strict';
import { writeFile } from 'node:fs/promises';
import { createRequire } from 'node:module';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { launchBrowser, openViewer, pathIn, renderMarkdown } from './harness.mjs';
import { saveAs } from './fixtures/export/saving.mjs';
import { markdown } from '../../page/src/markdown.js';

const here = path.dirname(fileURLToPath(import.meta.url));
const { unzipSync, strFromU8 } = createRequire(path.join(here, '../../page/package.json'))('fflate');

// count paragraphs of inline formulas, a display formula after every
// seventh, and a heading with a formula near the end: many screens long.
function formulaDocument(count) {
  const parts = [];
  for (let i = 0; i < count; i += 1) {
    parts.push(`Formula ${i}: $x_{${i}}^2 + \\frac{${i}}{b}$ here.`);
    if (i % 7 === 6) parts.push(`$$\n\\sum_{k=0}^{${i}} k = \\frac{${i}(${i}+1)}{2}\n$$`);
    if (i === count - 20) parts.push(`## Part $\\alpha_{${i}}$ late`);
  }
  return `${parts.join('\n\n')}\n`;
}
const inlineSource = (i) => `x_{${i}}^2 + \\frac{${i}}{b}`;

let browser;
before(async () => {
  browser = await launchBrowser();
}, { timeout: 60_000 });
after(async () => {
  await browser?.close();
});

async function openDocument(t, text, name = 'formulas.md') {
  const viewer = await openViewer(browser);
  t.after(() => viewer.close());
  await renderMarkdown(viewer.page, text, name, { timeout: 30_000 });
  await viewer.page.waitForFunction(() => !document.documentElement.hasAttribute('aria-busy'), null, { timeout: 30_000 });
  return viewer;
}

// The formula in the paragraph "Formula i:", as { pending, source }.
const formulaState = (page, i) => page.evaluate((label) => {
  const paragraph = [...window.__documentRoot().querySelectorAll('p')].find((p) => p.textContent.startsWith(label));
  const pending = paragraph.querySelector('.formula-pending');
  if (pending) return { pending: true, source: pending.textContent };
  const annotation = paragraph.querySelector('.katex annotation[encoding="application/x-tex"]');
  return { pending: false, source: annotation?.textContent ?? null };
}, `Formula ${i}:`);

const scrollToFormula = (page, i) => page.evaluate((label) => {
  const paragraph = [...window.__documentRoot().querySelectorAll('p')].find((p) => p.textContent.startsWith(label));
  paragraph.scrollIntoView({ block: 'center' });
}, `Formula ${i}:`);

test('a formula far below the view waits with its source and is typeset when scrolled to; the whole then matches the one-piece render', async (t) => {
  const count = 600;
  const text = formulaDocument(count);
  const { page } = await openDocument(t, text);
  assert.deepEqual(await formulaState(page, 0), { pending: false, source: inlineSource(0) }, 'the first screen is typeset');
  assert.deepEqual(await formulaState(page, count - 1), { pending: true, source: inlineSource(count - 1) });
  // A heading's text names it and the outline, so its formula is set at once.
  assert.equal(await page.evaluate(() => window.__documentRoot().querySelector('h2 .katex') !== null), true);

  await scrollToFormula(page, count - 1);
  await page.waitForFunction((label) => [...window.__documentRoot().querySelectorAll('p')]
    .find((p) => p.textContent.startsWith(label))?.querySelector('.katex') !== null, `Formula ${count - 1}:`);
  assert.deepEqual(await formulaState(page, count - 1), { pending: false, source: inlineSource(count - 1) });
  assert.deepEqual(await formulaState(page, count / 2), { pending: true, source: inlineSource(count / 2) }, 'far above the view');

  // Scrolled through, every formula is KaTeX's own markup, as in the
  // document rendered in one piece.
  await page.evaluate(async () => {
    const scroller = document.getElementById('scroll');
    const frame = () => new Promise((resolve) => { requestAnimationFrame(() => setTimeout(resolve, 0)); });
    scroller.scrollTop = 0;
    for (let guard = 0; guard < 2000 && window.__documentRoot().querySelector('.formula-pending'); guard += 1) {
      await frame();
      scroller.scrollTop += scroller.clientHeight / 2;
    }
  });
  const trees = await page.evaluate((whole) => {
    const clean = (root) => {
      for (const heading of root.querySelectorAll('h2')) heading.removeAttribute('id');
      return root.innerHTML;
    };
    const box = document.createElement('div');
    for (const node of window.__documentRoot().childNodes) box.append(node.cloneNode(true));
    return { shown: clean(box), whole: clean(new DOMParser().parseFromString(whole, 'text/html').body) };
  }, markdown.render(text, {}));
  assert.equal(trees.shown, trees.whole);
});

test('the line at the top of the view stays put while formulas above it are typeset', async (t) => {
  const { page } = await openDocument(t, formulaDocument(600));
  await page.evaluate(() => {
    const paragraph = [...window.__documentRoot().querySelectorAll('p')].find((p) => p.textContent.startsWith('Formula 400:'));
    const scroller = document.getElementById('scroll');
    // Chromium would keep the line in place by itself; WebKit does not.
    scroller.style.overflowAnchor = 'none';
    scroller.scrollTop += paragraph.getBoundingClientRect().top - scroller.getBoundingClientRect().top;
    window.testTop = () => paragraph.getBoundingClientRect().top - scroller.getBoundingClientRect().top;
  });
  const before = await page.evaluate(() => window.testTop());
  // The display formulas a few paragraphs up come within reach and change height.
  await page.waitForFunction(() => {
    const above = [...window.__documentRoot().querySelectorAll('p')].find((p) => p.textContent.startsWith('Formula 390:'));
    return above.querySelector('.katex') !== null;
  });
  await page.waitForTimeout(300);
  assert.ok(Math.abs((await page.evaluate(() => window.testTop())) - before) < 1.5, 'the watched paragraph did not move');
});

test('exports and the printout have every formula typeset, however far from the view', async (t) => {
  const count = 300;
  const viewer = await openDocument(t, formulaDocument(count));
  const { page, host } = viewer;
  assert.deepEqual((await formulaState(page, count - 1)).pending, true);

  const plain = (await saveAs(viewer, 'txt', 'formulas.txt')).bytes.toString();
  for (const i of [0, count / 2, count - 1]) assert.ok(plain.includes(`$${inlineSource(i)}$`), `formula ${i} in the text`);
  assert.ok(plain.includes('\\sum_{k=0}^{293} k'), 'the last display formula in the text');
  assert.equal(plain.split('\\frac{').length - 1, count + Math.floor(count / 7), 'every formula once');

  const saved = await saveAs(viewer, 'docx', 'formulas.docx');
  const xml = strFromU8(unzipSync(new Uint8Array(saved.bytes))['word/document.xml']);
  assert.ok(xml.includes(`x_{${count - 1}}^2`), 'the last formula in the Word document');

  let printed = null;
  host.onPdf = async (target) => {
    printed = await page.evaluate(() => {
      const copy = document.getElementById('print-copy');
      return { pending: copy.querySelectorAll('.formula-pending').length, typeset: copy.querySelectorAll('.katex').length };
    });
    await writeFile(target, '%PDF-1.4\n');
    return { ok: true, error: null };
  };
  await saveAs(viewer, 'pdf', 'formulas.pdf');
  // The heading's formula is the one more.
  assert.deepEqual(printed, { pending: 0, typeset: count + Math.floor(count / 7) + 1 });
  // The shown document itself is left as it was.
  assert.deepEqual((await formulaState(page, count - 1)).pending, true);
});

test('a document that replaces one still being built stops its typesetting; its own formulas are typeset', async (t) => {
  const viewer = await openViewer(browser);
  t.after(() => viewer.close());
  const { page, host, dir } = viewer;
  await writeFile(pathIn(dir, 'big.md'), formulaDocument(3000));
  await renderMarkdown(page, '# Small\n', 'small.md');
  host.emit('open-file', pathIn(dir, 'big.md'));
  // Keep a placeholder of the big document, placed far below the view while
  // the document is still being built.
  await page.waitForFunction(() => {
    const placed = window.__documentRoot().querySelectorAll('p > span.formula-pending');
    window.testOld = placed[placed.length - 1];
    return placed.length > 100 && document.documentElement.getAttribute('aria-busy') === 'true';
  }, null, { timeout: 30_000, polling: 'raf' });
  await writeFile(pathIn(dir, 'second.md'), formulaDocument(200));
  host.emit('open-file', pathIn(dir, 'second.md'));
  await page.waitForFunction(() => document.getElementById('filename').textContent === 'second.md'
    && !document.documentElement.hasAttribute('aria-busy'), null, { timeout: 30_000 });
  await scrollToFormula(page, 199);
  await page.waitForFunction(() => [...window.__documentRoot().querySelectorAll('p')]
    .find((p) => p.textContent.startsWith('Formula 199:'))?.querySelector('.katex') !== null);
  // The old placeholder would be typeset where it is, in its detached paragraph.
  await page.evaluate(() => { window.testOld.scrollIntoView?.(); });
  await page.waitForTimeout(500);
  assert.deepEqual(await page.evaluate(() => ({
    stillPending: window.testOld.classList.contains('formula-pending') && window.testOld.parentNode?.contains(window.testOld),
    oldShown: window.__documentRoot().contains(window.testOld),
  })), { stillPending: true, oldShown: false });
});
