// The exports of the rendering fixtures that name them: a case's "---- text"
// section is the exact plain text written for it, and its "---- word" facts
// are read from the .docx written for it. Both are saved through the page's
// own Save as menu.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, readdirSync } from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { imagesSettled, launchBrowser, openViewer, renderMarkdown } from './harness.mjs';
import { saveAs } from './fixtures/export/saving.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const fixtureDir = path.join(here, 'fixtures/render');
const { unzipSync, strFromU8 } = createRequire(path.join(here, '../../page/package.json'))('fflate');

// Cases with their input and their export sections; other sections are the
// rendering test's.
function exportCases(file) {
  const cases = [];
  let current = null;
  let section = null;
  for (const line of readFileSync(path.join(fixtureDir, file), 'utf8').split('\n')) {
    if (line.startsWith('==== ')) {
      current = { title: line.slice(5).trim(), input: [], text: null, word: null };
      cases.push(current);
      section = 'input';
    } else if (!current) {
      // Text before the first case is a comment.
    } else if (line.startsWith('---- ')) {
      section = line.slice(5).trim();
      if (section === 'text' || section === 'word') current[section] = [];
    } else if (section === 'input') {
      current.input.push(line);
    } else if (section === 'text' || section === 'word') {
      current[section].push(line);
    }
  }
  return cases.filter((c) => c.text !== null || c.word !== null).map((c) => ({
    title: c.title,
    input: `${c.input.join('\n')}\n`,
    text: c.text === null ? null : `${c.text.join('\n').replace(/\n+$/, '')}\n`,
    word: c.word === null ? null : c.word.filter((line) => line.trim() !== '' && !line.startsWith('//')),
  }));
}

const entities = { amp: '&', lt: '<', gt: '>', quot: '"', apos: "'" };
const decode = (text) => text.replace(/&(amp|lt|gt|quot|apos);/g, (_, name) => entities[name]);
const paragraphsOf = (xml) => [...xml.matchAll(/<w:p(?: [^>]*)?>.*?<\/w:p>|<w:p\/>/gs)].map((m) => m[0]);
// A line break reads as "\n".
const textOf = (xml) => [...xml.matchAll(/<w:t(?: [^>]*)?>(.*?)<\/w:t>|<w:br\/>/gs)]
  .map((m) => (m[1] === undefined ? '\n' : decode(m[1]))).join('');
const cellsOf = (xml) => [...xml.matchAll(/<w:tc>.*?<\/w:tc>/gs)].map((m) => m[0]);

// Word facts, one a line:
//   paragraph "TEXT" has [..] / lacks [..]: the paragraph reading TEXT holds
//     (or holds none of) these pieces of XML
//   cell "TEXT" has [..]: the same for a table cell
//   rows [[..], ..]: the first table's cells, row by row
function checkWord(xml, fact, where) {
  const rows = /^rows (.*)$/.exec(fact);
  if (rows) {
    const table = /<w:tbl>.*?<\/w:tbl>/s.exec(xml)?.[0] ?? '';
    const actual = [...table.matchAll(/<w:tr\b.*?<\/w:tr>/gs)].map((row) => cellsOf(row[0]).map((cell) =>
      paragraphsOf(cell).map(textOf).join(' ')));
    assert.deepEqual(actual, JSON.parse(rows[1]), where);
    return;
  }
  const piece = /^(paragraph|cell) ("(?:[^"\\]|\\.)*") (has|lacks) (.*)$/.exec(fact);
  assert.ok(piece, `unknown Word fact: ${fact}`);
  const [, kind, quoted, verb, list] = piece;
  const text = JSON.parse(quoted);
  const candidates = kind === 'cell' ? cellsOf(xml) : paragraphsOf(xml.replace(/<w:tbl>.*?<\/w:tbl>/gs, ''));
  const found = candidates.find((part) => textOf(part).trim() === text);
  assert.ok(found, `${where}: no ${kind} reads ${quoted}`);
  for (const snippet of JSON.parse(list)) {
    assert.equal(found.includes(snippet), verb === 'has', `${where}: the ${kind} ${quoted} ${verb === 'has' ? 'lacks' : 'holds'} ${snippet}\n${found}`);
  }
}

describe('exports of the rendering fixtures', { timeout: 180_000 }, () => {
  let browser;
  let viewer;
  let saves = 0;
  before(async () => {
    browser = await launchBrowser();
    viewer = await openViewer(browser);
  });
  after(async () => {
    await viewer?.close();
    await browser?.close();
  });

  async function exported(input, format) {
    await renderMarkdown(viewer.page, input);
    await imagesSettled(viewer.page);
    saves += 1;
    const name = `out-${saves}.${format}`;
    const { toast, bytes } = await saveAs(viewer, format, name);
    assert.equal(toast, `Saved ${name}`);
    return bytes;
  }

  const files = readdirSync(fixtureDir).filter((name) => name.endsWith('.txt')).sort();
  for (const file of files) {
    for (const fixture of exportCases(file)) {
      const where = `${file} / ${fixture.title}`;
      if (fixture.text !== null) {
        it(`${where}: plain text`, async () => {
          assert.equal((await exported(fixture.input, 'txt')).toString('utf8'), fixture.text, where);
          assert.deepEqual(viewer.host.stray, []);
        });
      }
      if (fixture.word !== null) {
        it(`${where}: Word`, async () => {
          const files = unzipSync(new Uint8Array(await exported(fixture.input, 'docx')));
          const xml = strFromU8(files['word/document.xml']);
          for (const fact of fixture.word) checkWord(xml, fact, `${where}\n  ${fact}`);
        });
      }
    }
  }
});
