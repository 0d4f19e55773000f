// Long tables in a PDF saved through the real program: every page that holds
// rows of a table starts its part of the table with the header row, and no
// row is cut in two by a page end. The PDF is read page by page with
// pdftotext.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { rmSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { promisify } from 'node:util';
import { saveThroughMenu } from './dialogs.mjs';
import { documentRoot, launchApp, makeFolder } from './driver.mjs';

const run = promisify(execFile);

const range = (count) => Array.from({ length: count }, (_, index) => index);

// Each row's text is a few words tagged with the row (m17a, m17b, …), so a
// row cut by a page end shows as one row's words on two pages. Some rows
// hold several lines, some wrap.
function mainRow(index) {
  const tag = `m${index}`;
  if (index % 5 === 0) return `| ${tag}a | ${tag}b<br>second line<br>third line<br>${tag}c |`;
  if (index % 7 === 0) return `| ${tag}a | ${tag}b ${'words that wrap across the cell '.repeat(12)}${tag}c |`;
  return `| ${tag}a | ${tag}b and ${tag}c |`;
}

// A headerless table whose first cell spans three rows: a group is one row
// for the page ends.
const spannedGroup = (index) => `<tr><td rowspan="3">g${index}a</td><td>g${index}b</td></tr>`
  + `<tr><td>g${index}c</td></tr><tr><td>g${index}d<br>more</td></tr>`;

const document = [
  '# Tables on paper',
  // Prose first, so the long table starts part-way down a later page.
  ...range(14).map((index) => `Paragraph ${index}: ${'ordinary prose that fills the line and wraps. '.repeat(10)}`),
  '| KeyHead | ValueHead |\n|---|---|\n' + range(150).map(mainRow).join('\n'),
  'Between the tables.',
  '- A list item with a table:\n\n  | ListHead | x |\n  |---|---|\n'
    + range(70).map((index) => `  | l${index}a | l${index}b<br>l${index}c |`).join('\n'),
  '> | QuoteHead | x |\n> |---|---|\n' + range(70).map((index) => `> | q${index}a | q${index}b |`).join('\n'),
  `<table><tbody>${range(45).map(spannedGroup).join('')}</tbody></table>`,
  'The end.',
].join('\n\n');

const families = [
  { letter: 'm', header: /KeyHead\s+ValueHead/, parts: ['a', 'b', 'c'], count: 150 },
  { letter: 'l', header: /ListHead/, parts: ['a', 'b', 'c'], count: 70 },
  { letter: 'q', header: /QuoteHead/, parts: ['a', 'b'], count: 70 },
  { letter: 'g', header: null, parts: ['a', 'b', 'c', 'd'], count: 45 },
];

describe('long tables in a saved PDF', () => {
  let app;
  let dir;
  let pages;
  before(async () => {
    dir = makeFolder({ 'tables.md': `${document}\n` });
    app = await launchApp({ args: [join(dir, 'tables.md')] });
    await app.waitFor(`return ${documentRoot}.querySelectorAll("table").length === 4`, { timeout: 60000 });
    const target = join(dir, 'tables.pdf');
    const toast = await saveThroughMenu(app, 'pdf', target, { timeout: 120000 });
    assert.equal(toast.text, 'Saved tables.pdf');
    const text = (await run('pdftotext', ['-layout', target, '-'], { maxBuffer: 16 * 1024 * 1024 })).stdout;
    pages = text.split('\f').map((page) => page.split('\n').filter((line) => line.trim() !== ''));
  });
  after(async () => {
    await app?.close();
    app?.removeHome();
    if (dir) rmSync(dir, { recursive: true, force: true });
  });

  test('each row is whole on one page, and no row is lost or printed twice', () => {
    assert.ok(pages.length > 6, `only ${pages.length} pages`);
    for (const { letter, parts, count } of families) {
      const seen = new Map();
      pages.forEach((lines, page) => {
        for (const [, row, part] of lines.join('\n').matchAll(new RegExp(`\\b${letter}(\\d+)([a-d])\\b`, 'g'))) {
          const key = `${letter}${row}${part}`;
          assert.ok(!seen.has(key), `${key} printed twice`);
          seen.set(key, page);
        }
      });
      for (const row of range(count)) {
        const where = parts.map((part) => seen.get(`${letter}${row}${part}`));
        assert.ok(where.every((page) => page !== undefined), `row ${letter}${row} lost: ${where}`);
        assert.ok(where.every((page) => page === where[0]), `row ${letter}${row} cut across pages ${where}`);
      }
    }
  });

  test('every page that holds rows of a table starts its part of the table with the header', () => {
    let continued = 0;
    for (const { letter, header } of families.filter((family) => family.header !== null)) {
      const rowLine = new RegExp(`\\b${letter}\\d+[a-d]\\b`);
      pages.forEach((lines, page) => {
        const firstRow = lines.findIndex((line) => rowLine.test(line));
        if (firstRow < 0) return;
        const headerLine = lines.findIndex((line) => header.test(line));
        assert.ok(headerLine >= 0 && headerLine < firstRow, `page ${page + 1}: rows of ${header} come before its header`);
        if (headerLine === 0) continued += 1;
      });
    }
    // The long tables go on over several pages, each begun by the header.
    assert.ok(continued >= 8, `only ${continued} pages start with a repeated header`);
  });
});
