// Bounds that keep huge documents from tying the page up.
import assert from 'node:assert/strict';
import { readdirSync } from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { launchBrowser, openViewer, pageReady, renderMarkdown } from './harness.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const { unzipSync, strFromU8 } = createRequire(path.join(here, '../../page/package.json'))('fflate');

let browser;
before(async () => { browser = await launchBrowser(); });
after(() => browser?.close());

test('a code block beyond 256 KB is shown plain, a smaller one highlighted', async () => {
  const viewer = await openViewer(browser);
  try {
    const { page } = viewer;
    await pageReady(page);
    const line = 'const value = compute(1); // a comment\n';
    const small = line.repeat(Math.floor((256 * 1024) / line.length));
    const large = line.repeat(Math.ceil((256 * 1024) / line.length) + 1);
    await renderMarkdown(page, `\`\`\`js\n${small}\`\`\`\n\n\`\`\`js\n${large}\`\`\`\n`, 'code.md', { timeout: 60_000 });
    const spans = await page.$$eval('#content pre code', (blocks) => blocks.map((b) => b.querySelectorAll('[class^="hljs"]').length));
    assert.ok(spans[0] > 0, `the smaller block is highlighted: ${JSON.stringify(spans)}`);
    assert.equal(spans[1], 0);
    assert.equal(await page.$eval('#content pre:nth-of-type(2) code', (c) => c.className), 'language-js');
  } finally {
    await viewer.close();
  }
});

// What a test looks at the moment the next document is put in, before its
// later blocks can be placed (the page forbids eval, so the checks are named
// here). The result is read later from window.shownResult.
const whenShown = (page, check) => page.evaluate((name) => {
  const checks = {
    busy: () => document.documentElement.getAttribute('aria-busy'),
    jump: () => {
      const waiting = window.__documentRoot().getElementById('the-end') === null;
      window.__documentRoot().querySelector('a[href="#the-end"]').click();
      return { waiting };
    },
  };
  const observer = new MutationObserver(() => {
    observer.disconnect();
    window.shownResult = checks[name]();
  });
  observer.observe(window.__documentRoot(), { childList: true });
}, check);

// Waits until a large document has placed all its blocks.
const allDisplayed = (page, timeout = 60_000) =>
  page.waitForFunction(() => !document.documentElement.hasAttribute('aria-busy'), null, { timeout });

test('a very long table stays one table, rows in order', async () => {
  const viewer = await openViewer(browser);
  try {
    const { page } = viewer;
    const rows = Array.from({ length: 6000 }, (_, i) => `| ${i} | row *${i}* | \`c${i}\` |`);
    await renderMarkdown(page, `| n | name | code |\n|---|:--|--:|\n${rows.join('\n')}\n\nAfter the table.\n`, 'table.md', { timeout: 60_000 });
    await allDisplayed(page);
    const facts = await page.evaluate(() => {
      const content = window.__documentRoot();
      const tables = content.querySelectorAll('table');
      const table = tables[0];
      return {
        tables: tables.length,
        heads: table.tHead.rows.length,
        bodies: table.tBodies.length,
        firstCells: Array.from(table.tBodies, (body) => Array.from(body.rows, (row) => row.cells[0].textContent)).flat(),
        aligned: [...table.tBodies].at(-1).rows[0].cells[2].style.textAlign,
        emphasis: table.querySelectorAll('tbody em').length,
        after: content.lastElementChild.textContent,
      };
    });
    assert.equal(facts.tables, 1);
    assert.equal(facts.heads, 1);
    assert.equal(facts.bodies, 1);
    assert.deepEqual(facts.firstCells, rows.map((_, i) => String(i)));
    assert.equal(facts.aligned, 'right');
    assert.equal(facts.emphasis, 6000);
    assert.equal(facts.after, 'After the table.');
  } finally {
    await viewer.close();
  }
});

test('long fenced and indented code keeps its exact text', async () => {
  const viewer = await openViewer(browser);
  try {
    const { page } = viewer;
    const lines = Array.from({ length: 12000 }, (_, i) => `if (a${i} < b && c > "d") { x = '&amp;' + ${i}; }`);
    const fenced = `${lines.join('\n')}\n`;
    const indented = lines.map((line) => `    ${line}`).join('\n');
    await renderMarkdown(page, `\`\`\`js\n${fenced}\`\`\`\n\n${indented}\n`, 'code.md', { timeout: 60_000 });
    await allDisplayed(page);
    const blocks = await page.$$eval('#content pre code', (codes) => codes.map((code) => ({
      text: code.textContent,
      parts: code.querySelectorAll(':scope > .code-part').length,
      className: code.className,
    })));
    assert.equal(blocks.length, 2);
    assert.equal(blocks[0].text, fenced);
    assert.equal(blocks[0].className, 'language-js');
    assert.equal(blocks[1].text, fenced);
    assert.ok(blocks[0].parts > 1 && blocks[1].parts > 1);
  } finally {
    await viewer.close();
  }
});

test('raw HTML that spans many blocks keeps its structure in a long document', async () => {
  const viewer = await openViewer(browser);
  try {
    const { page } = viewer;
    const paragraphs = Array.from({ length: 3000 }, (_, i) => `Paragraph ${i} with some words to make it longer.`);
    const text = `<div class="box">\n\n${paragraphs.join('\n\n')}\n\n</div>\n\nStart <b>bold\n\n${paragraphs.join('\n\n')}\n\nend</b>\n`;
    await renderMarkdown(page, text, 'html.md', { timeout: 60_000 });
    await allDisplayed(page);
    const facts = await page.evaluate(() => {
      const content = window.__documentRoot();
      // The top-level b elements of the document.
      const bolds = [...content.children].filter((el) => el.localName === 'b');
      return {
        inBox: content.querySelectorAll('div.box > p').length,
        lastBoxed: content.querySelector('div.box > p:last-child')?.textContent,
        inBold: bolds.flatMap((b) => [...b.children].filter((el) => el.localName === 'p')).length,
        lastBold: bolds.at(-1)?.querySelector(':scope > p:last-child')?.textContent,
        emptyClasses: content.querySelectorAll('[class=""]').length,
      };
    });
    assert.equal(facts.inBox, 3000);
    assert.equal(facts.lastBoxed, paragraphs.at(-1));
    // The unclosed <b> holds every later paragraph, as when parsed whole.
    assert.equal(facts.inBold, 3000);
    assert.equal(facts.lastBold, paragraphs.at(-1));
    assert.equal(facts.emptyClasses, 0);
  } finally {
    await viewer.close();
  }
});

test('a newer document overtakes a large one still being built, and nothing of it shows later', async () => {
  const viewer = await openViewer(browser);
  try {
    const { page, host, dir } = viewer;
    const formulas = Array.from({ length: 2500 }, (_, i) => `Formula ${i}: $x_{${i}}^2 + \\frac{${i}}{b}$`).join('\n\n');
    const { writeFile } = await import('node:fs/promises');
    const { join } = await import('node:path');
    await writeFile(join(dir, 'big.md'), formulas);
    await renderMarkdown(page, '# Small\n', 'small.md');
    host.emit('open-file', join(dir, 'big.md'));
    // The page answers this while the big document is still being built.
    await page.waitForFunction(() => document.documentElement.getAttribute('aria-busy') === 'true', null, { timeout: 30_000 });
    await writeFile(join(dir, 'second.md'), '# Second\n');
    host.emit('open-file', join(dir, 'second.md'));
    await page.waitForFunction(() => document.getElementById('filename').textContent === 'second.md'
      && !document.documentElement.hasAttribute('aria-busy'), null, { timeout: 30_000 });
    // Time for the overtaken render to have shown anything if it were going to.
    await page.waitForTimeout(1000);
    const state = await page.evaluate(() => ({
      label: document.getElementById('filename').textContent,
      heading: window.__documentRoot().querySelector('h1')?.textContent,
      paragraphs: window.__documentRoot().querySelectorAll('p').length,
      empty: document.getElementById('empty').hidden,
    }));
    assert.deepEqual(state, { label: 'second.md', heading: 'Second', paragraphs: 0, empty: true });
  } finally {
    await viewer.close();
  }
});

test('a jump to a heading not placed yet lands on it once it is', async () => {
  const viewer = await openViewer(browser);
  try {
    const { page } = viewer;
    const body = Array.from({ length: 4000 }, (_, i) => `Line ${i} of the long document, written out.`).join('\n\n');
    await whenShown(page, 'jump');
    await renderMarkdown(page, `[to the end](#the-end)\n\n${body}\n\n# The end\n\n${body}\n`, 'long.md', { timeout: 60_000 });
    assert.deepEqual(await page.evaluate(() => window.shownResult), { waiting: true });
    await page.waitForFunction(() => {
      const heading = window.__documentRoot().getElementById('the-end');
      return heading !== null && Math.abs(heading.getBoundingClientRect().top
        - document.getElementById('scroll').getBoundingClientRect().top) <= 2;
    }, null, { timeout: 30_000 });
  } finally {
    await viewer.close();
  }
});

test('a table of 160 000 rows converts to plain text and to Word', { timeout: 600_000 }, async () => {
  const viewer = await openViewer(browser);
  try {
    const { page } = viewer;
    await pageReady(page);
    // The converters themselves, on a table built outside the page's layout:
    // rendering and displaying such a table takes far longer than converting it.
    const assets = path.join(process.env.QUILLMERE_PAGE_DIST, 'assets');
    const exporter = `/assets/${readdirSync(assets).find((name) => /^export-.*\.js$/.test(name))}`;
    const rows = 160_000;
    const result = await page.evaluate(async ([url, count]) => {
      const { toText, toDocx } = await import(url);
      const root = document.implementation.createHTMLDocument('').createElement('div');
      root.innerHTML = `<table><thead><tr><th>n</th><th>value</th></tr></thead><tbody>${
        '<tr><td>1</td><td>a longer cell</td></tr>'.repeat(count - 1)}<tr><td>last</td><td>x</td></tr></tbody></table>`;
      const outcome = {};
      try {
        outcome.text = toText(root);
      } catch (error) {
        outcome.text = String(error);
      }
      try {
        const bytes = await toDocx(root);
        outcome.docx = Array.from(bytes);
      } catch (error) {
        outcome.docx = String(error);
      }
      return outcome;
    }, [exporter, rows]);
    assert.equal(typeof result.text, 'string');
    const lines = result.text.split('\n');
    assert.deepEqual(lines.slice(0, 3), ['n    | value', '-----|--------------', '1    | a longer cell']);
    assert.equal(lines.length, rows + 3, 'a head, a rule, every row and the final line feed');
    assert.equal(lines.at(-2), 'last | x');
    assert.ok(Array.isArray(result.docx), `the Word export failed: ${result.docx}`);
    const xml = strFromU8(unzipSync(new Uint8Array(result.docx))['word/document.xml']);
    assert.equal(xml.match(/<w:tr>/g).length, rows + 1);
    const grid = [...xml.matchAll(/<w:gridCol w:w="(\d+)"\/>/g)].map((m) => Number(m[1]));
    assert.equal(grid.reduce((a, b) => a + b), 9000);
  } finally {
    await viewer.close();
  }
});
