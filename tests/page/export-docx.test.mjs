// Word export, end to end: the page renders Markdown, the Save as menu writes
// a .docx, and the package's XML is read back. LibreOffice, when installed,
// opens a rich export as a real client would.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { existsSync } from 'node:fs';
import { mkdtemp, readFile, rm, writeFile } from 'node:fs/promises';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { launchBrowser, openViewer, pathIn, renderMarkdown } from './harness.mjs';
import { png, saveAs } from './fixtures/export/saving.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const { unzipSync, strFromU8 } = createRequire(path.join(here, '../../page/package.json'))('fflate');

const EMU = 9525;

function unpack(bytes) {
  const files = unzipSync(new Uint8Array(bytes));
  const xml = (name) => (files[name] ? strFromU8(files[name]) : '');
  return {
    files,
    document: xml('word/document.xml'),
    numbering: xml('word/numbering.xml'),
    footnotes: xml('word/footnotes.xml'),
    rels: xml('word/_rels/document.xml.rels'),
    styles: xml('word/styles.xml'),
    core: xml('docProps/core.xml'),
  };
}

const entities = { amp: '&', lt: '<', gt: '>', quot: '"', apos: "'" };
const decode = (text) => text.replace(/&(amp|lt|gt|quot|apos);/g, (_, name) => entities[name]);

const paragraphsOf = (xml) => [...xml.matchAll(/<w:p(?: [^>]*)?>.*?<\/w:p>|<w:p\/>/gs)].map((m) => m[0]);
const runsOf = (xml) => [...xml.matchAll(/<w:r>.*?<\/w:r>/gs)].map((m) => m[0]);
const textOf = (xml) => [...xml.matchAll(/<w:t(?: [^>]*)?>(.*?)<\/w:t>/gs)].map((m) => decode(m[1])).join('');
const attr = (xml, element, name) => new RegExp(`<${element}\\b[^>]*\\b${name}="([^"]*)"`).exec(xml)?.[1];

// The first paragraph whose text holds text, or reads exactly text when exact.
function paragraphWith(xml, text, exact = false) {
  const found = paragraphsOf(xml).find((p) => (exact ? textOf(p).trim() === text : textOf(p).includes(text)));
  assert.ok(found, `no paragraph holds ${JSON.stringify(text)}`);
  return found;
}

function runWith(paragraph, text) {
  const found = runsOf(paragraph).find((r) => textOf(r) === text);
  assert.ok(found, `no run reads ${JSON.stringify(text)}`);
  return found;
}

// The numbering level that a numbered paragraph shows, read through its
// instance and abstract definition.
function levelOf(pkg, paragraph) {
  const numId = attr(paragraph, 'w:numId', 'w:val');
  const ilvl = attr(paragraph, 'w:ilvl', 'w:val');
  assert.ok(numId && ilvl, 'the paragraph carries no numbering');
  const abstractId = new RegExp(`<w:num w:numId="${numId}"><w:abstractNumId w:val="(\\d+)"`).exec(pkg.numbering)[1];
  const abstract = new RegExp(`<w:abstractNum w:abstractNumId="${abstractId}".*?</w:abstractNum>`, 's').exec(pkg.numbering)[0];
  const level = new RegExp(`<w:lvl w:ilvl="${ilvl}".*?</w:lvl>`, 's').exec(abstract)[0];
  return {
    numId,
    level: Number(ilvl),
    format: attr(level, 'w:numFmt', 'w:val'),
    text: attr(level, 'w:lvlText', 'w:val'),
    start: Number(attr(level, 'w:start', 'w:val')),
    left: Number(attr(level, 'w:ind', 'w:left')),
    hanging: Number(attr(level, 'w:ind', 'w:hanging')),
  };
}

const svg = '<svg xmlns="http://www.w3.org/2000/svg" width="40" height="20"><rect width="40" height="20"/></svg>';
const pictures = {
  'img/wide.png': png(1200, 800), 'img/small.png': png(300, 200), 'img/tall.png': png(300, 600), 'img/shape.svg': svg,
};

let browser;
let viewer;
let rich;
let saves = 0;

async function exportDocx(markdown, { pending = null } = {}) {
  await renderMarkdown(viewer.page, markdown);
  await picturesSettled(pending);
  saves += 1;
  return saveAs(viewer, 'docx', `out-${saves}.docx`);
}

// Waits until every picture has loaded or been replaced by its fallback,
// except those whose address holds pending.
function picturesSettled(pending) {
  return viewer.page.waitForFunction((skip) => [...window.__documentRoot().querySelectorAll('img')]
    .every((img) => (skip !== null && img.src.includes(skip)) || (img.complete && img.naturalWidth > 0)), pending);
}

before(async () => {
  browser = await launchBrowser();
  viewer = await openViewer(browser, { files: pictures });
  const markdown = await readFile(path.join(here, 'fixtures/export/rich.md'), 'utf8');
  const saved = await exportDocx(markdown);
  assert.equal(saved.toast, `Saved out-${saves}.docx`);
  rich = { bytes: saved.bytes, ...unpack(saved.bytes) };
}, { timeout: 90_000 });

after(async () => {
  await viewer?.close();
  await browser?.close();
});

describe('Word export of a rich document', { timeout: 60_000 }, () => {
  test('document defaults and core properties', () => {
    const defaults = /<w:docDefaults>.*<\/w:docDefaults>/s.exec(rich.styles)[0];
    assert.equal(attr(defaults, 'w:rFonts', 'w:ascii'), 'Calibri');
    assert.equal(attr(defaults, 'w:rFonts', 'w:eastAsia'), 'Calibri');
    assert.equal(attr(defaults, 'w:sz', 'w:val'), '22');
    assert.equal(attr(defaults, 'w:spacing', 'w:after'), '120');
    assert.equal(attr(defaults, 'w:spacing', 'w:line'), '276');
    assert.match(rich.core, /<dc:creator>Quillmere<\/dc:creator>/);
  });

  test('headings carry their style and keep-with-next, without a quote border', () => {
    const top = paragraphWith(rich.document, 'Export sample');
    assert.match(top, /<w:pStyle w:val="Heading1"\/>/);
    assert.match(top, /<w:keepNext\/>/);
    const quoted = paragraphWith(rich.document, 'Quoted heading');
    assert.match(quoted, /<w:pStyle w:val="Heading2"\/><w:keepNext\/>/);
    assert.doesNotMatch(quoted, /<w:pBdr>|<w:ind /);
  });

  test('quotes at any depth share one border and one 360 indent, numbered items too', () => {
    for (const text of ['Quoted text', 'Nested quote', 'Quoted item']) {
      const paragraph = paragraphWith(rich.document, text);
      assert.match(paragraph, /<w:pBdr><w:left w:val="single" w:color="D0D7DE" w:sz="18" w:space="12"\/><\/w:pBdr>/, text);
      assert.equal(attr(paragraph, 'w:ind', 'w:left'), '360', text);
    }
    assert.equal(levelOf(rich, paragraphWith(rich.document, 'Quoted item')).format, 'decimal');
  });

  test('list levels: glyphs by depth, own numbers per level, start values and indents', () => {
    // [item text, level, format, level text, start]
    const expected = [
      ['one', 0, 'bullet', '\u2022', 1],
      ['two', 1, 'bullet', '\u25E6', 1],
      ['three', 2, 'bullet', '\u25AA', 1],
      ['five', 0, 'decimal', '%1.', 5],
      ['six', 0, 'decimal', '%1.', 5],
      ['inner one', 1, 'decimal', '%2.', 1],
    ];
    const seen = new Map();
    for (const [text, level, format, glyph, start] of expected) {
      const shown = levelOf(rich, paragraphWith(rich.document, text, true));
      assert.deepEqual(
        { level: shown.level, format: shown.format, text: shown.text, start: shown.start, left: shown.left, hanging: shown.hanging },
        { level, format, text: glyph, start, left: 720 * (level + 1), hanging: 360 },
        text,
      );
      seen.set(text, shown.numId);
    }
    // Every list element numbers afresh; items of one list share it.
    assert.equal(seen.get('five'), seen.get('six'));
    assert.equal(new Set([seen.get('one'), seen.get('two'), seen.get('three'), seen.get('five'), seen.get('inner one')]).size, 5);
  });

  test('a later paragraph of an item is indented to its text, without a marker', () => {
    const second = paragraphWith(rich.document, 'second paragraph');
    assert.doesNotMatch(second, /<w:numPr>/);
    assert.equal(attr(second, 'w:ind', 'w:left'), '720');
    assert.match(paragraphWith(rich.document, 'first paragraph'), /<w:numPr>/);
  });

  test('task items show a ballot box instead of a marker', () => {
    for (const [text, box] of [['done task', '\u2611 '], ['open task', '\u2610 ']]) {
      const paragraph = paragraphWith(rich.document, text);
      // One space between the box and the text.
      assert.equal(textOf(paragraph), box + text);
      assert.doesNotMatch(paragraph, /<w:numPr>/);
      assert.equal(attr(paragraph, 'w:ind', 'w:left'), '360');
      const first = runsOf(paragraph)[0];
      assert.equal(textOf(first), box);
      assert.equal(attr(first, 'w:rFonts', 'w:ascii'), 'Segoe UI Symbol');
    }
  });

  test('a code block is one shaded paragraph with breaks, coloured keywords and kept indentation', () => {
    const code = paragraphWith(rich.document, 'const');
    assert.match(code, /<w:shd w:fill="F3F4F6" w:color="auto" w:val="clear"\/>/);
    assert.match(code, /<w:spacing w:after="180" w:before="60" w:line="252"\/>/);
    // Spaces that open a line or a coloured piece are kept as no-break spaces.
    assert.equal(textOf(code), 'const\u00A0x = 1;\u00A0\u00A0return\u00A0x;end');
    // Four lines, the third empty: three breaks and none after the last line.
    assert.equal(code.match(/<w:br\/>/g).length, 3);
    assert.doesNotMatch(code, /<w:br\/><\/w:r><\/w:p>$/);
    assert.equal(attr(runWith(code, 'const'), 'w:color', 'w:val'), 'CF222E');
    assert.equal(attr(runWith(code, 'return'), 'w:color', 'w:val'), 'CF222E');
    assert.equal(attr(runWith(code, '1'), 'w:color', 'w:val'), '0550AE');
    assert.equal(attr(runWith(code, '\u00A0x = '), 'w:color', 'w:val'), undefined);
    for (const run of runsOf(code)) assert.equal(attr(run, 'w:rFonts', 'w:ascii'), 'Consolas');
    assert.equal(attr(runWith(code, '\u00A0\u00A0'), 'w:sz', 'w:val'), '19');
  });

  test('tables: widths by weight summing to 9000, long text capped at 60, styled heads', () => {
    const tables = [...rich.document.matchAll(/<w:tbl>.*?<\/w:tbl>/gs)].map((m) => m[0]);
    assert.equal(tables.length, 2);
    const grid = (table) => [...table.matchAll(/<w:gridCol w:w="(\d+)"\/>/g)].map((m) => Number(m[1]));
    // Weights 4 ("Left", at least 4), 6 and 5; then 5 against a capped 60.
    assert.deepEqual(grid(tables[0]), [2400, 3600, 3000]);
    assert.deepEqual(grid(tables[1]), [692, 8308]);
    for (const table of tables) {
      assert.equal(grid(table).reduce((a, b) => a + b), 9000);
      assert.match(table, /<w:tblW w:type="dxa" w:w="9000"\/>/);
      const rows = [...table.matchAll(/<w:tr>.*?<\/w:tr>/gs)].map((m) => m[0]);
      assert.match(rows[0], /<w:tblHeader\/>/);
      assert.doesNotMatch(rows[1], /<w:tblHeader\/>/);
      for (const cell of rows[0].match(/<w:tc>.*?<\/w:tc>/gs)) {
        assert.match(cell, /<w:shd w:fill="F6F8FA"/);
        for (const run of runsOf(cell)) assert.match(run, /<w:b\/>/);
      }
      for (const cell of rows[1].match(/<w:tc>.*?<\/w:tc>/gs)) {
        assert.doesNotMatch(cell, /<w:shd /);
        assert.match(cell, /<w:top w:val="single" w:color="D0D7DE" w:sz="4"\/>/);
      }
    }
    assert.equal(attr(paragraphWith(tables[0], 'Middle'), 'w:jc', 'w:val'), 'center');
    assert.equal(attr(paragraphWith(tables[0], 'c'), 'w:jc', 'w:val'), 'right');
    assert.equal(attr(paragraphWith(tables[0], 'a'), 'w:jc', 'w:val'), undefined);
    // Each table is followed by a short empty paragraph.
    assert.equal(rich.document.match(/<\/w:tbl><w:p><w:pPr><w:spacing w:after="60"\/><\/w:pPr><\/w:p>/g).length, 2);
  });

  test('footnotes: a Word note at the first reference; further ones and those in notes show its number', () => {
    // Each reference in order: a real one (its id) or a mark run (its text).
    const references = (paragraph) => [...paragraph.matchAll(/<w:footnoteReference w:id="(\d+)"\/>|<w:r><w:rPr><w:rStyle w:val="FootnoteReference"\/><\/w:rPr><w:t[^>]*>(\d+)<\/w:t><\/w:r>/g)]
      .map((m) => (m[1] ? `note ${m[1]}` : `mark ${m[2]}`));
    assert.deepEqual(references(paragraphWith(rich.document, 'twice')), ['note 1', 'mark 1', 'note 2']);
    assert.deepEqual(references(paragraphWith(rich.document, 'here, again')), ['note 3', 'mark 1']);
    const note = (id) => new RegExp(`<w:footnote w:id="${id}">.*?</w:footnote>`, 's').exec(rich.footnotes)?.[0] ?? '';
    assert.match(textOf(note(1)), /^The alpha note\.\s*$/);
    assert.match(note(1), /<w:footnoteRef\/>/);
    assert.match(textOf(note(2)), /^The beta note with a list:note item$/);
    // Word takes no note inside a note: the cited one shows its number.
    assert.equal(textOf(note(3)).trim(), 'Outer cites4 inside.');
    assert.doesNotMatch(rich.footnotes, /<w:footnoteReference /);
    assert.deepEqual([...rich.footnotes.matchAll(/<w:footnote w:id="(\d+)">/g)].map((m) => m[1]), ['1', '2', '3']);
    // The note's list is numbered like any other list.
    assert.equal(levelOf(rich, paragraphWith(note(2), 'note item')).text, '\u2022');
    // The notes are not repeated in the body; the rule before them stays, and
    // the note that only a note cites follows it, led by its number.
    assert.doesNotMatch(rich.document, /alpha note|\u21A9/);
    const inner = paragraphWith(rich.document, 'Inner note');
    assert.deepEqual(references(inner), ['mark 4']);
    assert.equal(textOf(inner).trim(), '4 Inner note only cited by a note.');
    assert.match(rich.document, /<w:p><w:pPr><w:pBdr><w:bottom w:val="single" w:color="D0D7DE" w:sz="6" w:space="1"\/><\/w:pBdr><\/w:pPr><\/w:p><w:p>(?:(?!<w:p>).)*Inner note only cited by a note\.(?:(?!<w:p>).)*<\/w:p><w:sectPr/s);
  });

  test('links outside the document are external hyperlinks; others are plain text', () => {
    const targets = [...rich.rels.matchAll(/<Relationship Id="([^"]+)" Type="[^"]*\/hyperlink" Target="([^"]*)" TargetMode="External"\/>/g)]
      .map((m) => [m[1], decode(m[2])]);
    assert.deepEqual(targets.map(([, target]) => target).sort(),
      ['https://example.com/a?b=1', 'https://example.com/code', 'mailto:me@example.org']);
    const intro = paragraphWith(rich.document, 'Intro with');
    for (const [id, target] of targets) {
      const link = new RegExp(`<w:hyperlink [^>]*r:id="${id}"[^>]*>(.*?)</w:hyperlink>`, 's').exec(intro);
      assert.ok(link, `no hyperlink to ${target}`);
      for (const run of runsOf(link[1])) assert.match(run, /<w:rStyle w:val="Hyperlink"\/>/);
    }
    const codeLink = runWith(intro, 'code link');
    assert.match(codeLink, /<w:rStyle w:val="Hyperlink"\/>/);
    assert.equal(attr(codeLink, 'w:rFonts', 'w:ascii'), 'Consolas');
    assert.match(codeLink, /<w:shd w:fill="F3F4F6"/);
    for (const text of ['local link', 'jump']) assert.doesNotMatch(runWith(intro, text), /Hyperlink/);
    assert.equal((intro.match(/<w:hyperlink /g) ?? []).length, 3);
  });

  test('inline styles, inline math and display math', () => {
    const intro = paragraphWith(rich.document, 'Intro with');
    // [text, what its run properties hold]
    const styles = [
      ['bold', /<w:b\/>/],
      ['italic', /<w:i\/>/],
      ['gone', /<w:strike\/>/],
      ['marked', /<w:highlight w:val="yellow"\/>/],
      ['2', /<w:vertAlign w:val="subscript"\/>/],
      ['inline code', /<w:rFonts w:ascii="Consolas".*<w:sz w:val="20"\/>.*<w:shd w:fill="F3F4F6" w:color="auto" w:val="clear"\/>/s],
    ];
    for (const [text, pattern] of styles) assert.match(runWith(intro, text), pattern, text);
    assert.match(runsOf(intro).filter((r) => textOf(r) === '2')[1], /<w:vertAlign w:val="superscript"\/>/);
    const inline = runWith(paragraphWith(rich.document, 'Math '), 'x^2');
    assert.equal(attr(inline, 'w:rFonts', 'w:ascii'), 'Cambria Math');
    assert.match(inline, /<w:i\/>/);
    const display = paragraphWith(rich.document, '\\frac{a}{b}');
    assert.match(display, /<w:jc w:val="center"\/>/);
    assert.equal(textOf(display), '\\frac{a}{b}');
  });

  test('pictures are embedded at their size, at most 600 pixels wide; others are placeholders', async () => {
    const drawings = [...rich.document.matchAll(/<wp:inline .*?<\/wp:inline>/gs)].map((m) => m[0]);
    const extents = drawings.map((d) => [Number(attr(d, 'wp:extent', 'cx')), Number(attr(d, 'wp:extent', 'cy'))]);
    assert.deepEqual(extents, [[600 * EMU, 400 * EMU], [300 * EMU, 200 * EMU]]);
    assert.equal(attr(drawings[0], 'wp:docPr', 'descr'), 'Wide picture');
    assert.equal(attr(drawings[0], 'wp:docPr', 'title'), 'Wide picture');
    const media = Object.keys(rich.files).filter((name) => name.startsWith('word/media/')).sort();
    assert.deepEqual(media, ['word/media/image1.png', 'word/media/image2.png']);
    assert.deepEqual(Buffer.from(rich.files['word/media/image1.png']), pictures['img/wide.png']);

    const placeholders = paragraphWith(rich.document, '[Image: Vector]');
    for (const text of ['[Image: Vector]', '[Image: Remote]', '[Image: Missing]']) {
      const run = runWith(placeholders, text);
      assert.match(run, /<w:i\/>/);
      assert.equal(attr(run, 'w:color', 'w:val'), '6E7781');
    }
  });

  test('definition terms and summaries are bold; definitions are indented by 720', () => {
    assert.match(runWith(paragraphWith(rich.document, 'Term'), 'Term'), /<w:b\/>/);
    assert.match(runWith(paragraphWith(rich.document, 'Summary line'), 'Summary line'), /<w:b\/>/);
    assert.doesNotMatch(paragraphWith(rich.document, 'Detail text'), /<w:b\/>/);
    assert.equal(attr(paragraphWith(rich.document, 'Definition text'), 'w:ind', 'w:left'), '720');
  });

  test('keys and sample output are code; a hard break is a line break', () => {
    const keys = paragraphWith(rich.document, 'Keys');
    for (const text of ['Ctrl', 'sample out']) {
      assert.match(runWith(keys, text), /<w:rFonts w:ascii="Consolas".*<w:shd w:fill="F3F4F6"/s, text);
    }
    assert.match(keys, /first line<\/w:t><\/w:r><w:r><w:br\/><\/w:r><w:r><w:t[^>]*> ?second line/);
  });
});

describe('Word export edge cases', { timeout: 120_000 }, () => {
  test('an empty document gives one empty paragraph', async () => {
    const { bytes } = await exportDocx('');
    const { document } = unpack(bytes);
    const body = /<w:body>(.*)<w:sectPr/s.exec(document)[1];
    assert.equal(paragraphsOf(body).length, 1);
    assert.equal(textOf(body), '');
  });

  test('a list ten deep is written; items below the ninth level stay on it', async () => {
    const markdown = Array.from({ length: 10 }, (_, i) => `${'  '.repeat(i)}- level ${i + 1}`).join('\n');
    const { toast, bytes } = await exportDocx(`${markdown}\n`);
    assert.equal(toast, `Saved out-${saves}.docx`);
    const pkg = unpack(bytes);
    // [item, level shown, indent of that level]
    for (const [text, level] of [['level 1', 0], ['level 9', 8], ['level 10', 8]]) {
      const shown = levelOf(pkg, paragraphWith(pkg.document, `${text}`));
      assert.equal(shown.level, level, text);
      assert.equal(shown.left, 720 * (level + 1), text);
    }
  });

  test('data pictures are embedded; WebP, unread and still-loading pictures become placeholders', async () => {
    const dot = `data:image/png;base64,${png(2, 3).toString('base64')}`;
    const webp = 'data:image/webp;base64,UklGRhoAAABXRUJQVlA4TA0AAAAvAAAAEAcQERGIiP4HAA==';
    // A picture whose request never completes has no size when the save runs.
    await viewer.page.route(/stalled\.png$/, () => {});
    viewer.host.fail('read_binary', 'The file vanished (os error 2)');
    const markdown = `![Dot](${dot}) ![Moving](${webp}) ![Vanished](img/small.png) ![Stalled](img/stalled.png)\n`;
    const { bytes } = await exportDocx(markdown, { pending: 'stalled' });
    const pkg = unpack(bytes);
    const paragraph = paragraphWith(pkg.document, '[Image: Moving]');
    const extents = [...paragraph.matchAll(/<wp:extent cx="(\d+)" cy="(\d+)"\/>/g)].map((m) => [Number(m[1]), Number(m[2])]);
    assert.deepEqual(extents, [[2 * EMU, 3 * EMU]]);
    assert.equal(textOf(paragraph), ' [Image: Moving] [Image: Vanished] [Image: Stalled]');
    await viewer.page.unroute(/stalled\.png$/);
  });

  test('only pictures the program loaded from the folder are read; a path the document writes is not', async () => {
    const dot = png(2, 3);
    const forged = pathIn(viewer.dir, 'img/wide.png');
    const before = viewer.host.calls.length;
    const { bytes } = await exportDocx(
      `<img data-path="${forged}" src="data:image/png;base64,${dot.toString('base64')}" alt="Forged"> ![Small](img/small.png)\n`);
    const reads = viewer.host.calls.slice(before).filter((c) => c.name === 'read_binary').map((c) => c.args.path);
    assert.deepEqual(reads, [pathIn(viewer.dir, 'img/small.png')]);
    const pkg = unpack(bytes);
    // The forged picture is written as what the reader saw: the data it carries.
    assert.deepEqual(Buffer.from(pkg.files['word/media/image1.png']), dot);
    assert.deepEqual(Buffer.from(pkg.files['word/media/image2.png']), pictures['img/small.png']);
    const paths = await viewer.page.$$eval('#content img', (images) => images.map((img) => img.getAttribute('data-path')));
    assert.deepEqual(paths, [null, pathIn(viewer.dir, 'img/small.png')]);
  });

  test('column widths add up to the table width exactly', async () => {
    // [header row, widths]: seven equal columns round up one by one, three
    // of weight 4, 5 and 6 round to 2400, 3000 and 3600 exactly.
    const cases = [
      ['| a | b | c | d | e | f | g |', [1286, 1286, 1286, 1286, 1286, 1285, 1285]],
      ['| aaaa | bbbbb | cccccc |', [2400, 3000, 3600]],
      ['| x | yyyyyyyyyy |', [2571, 6429]],
    ];
    for (const [header, widths] of cases) {
      const columns = header.split('|').length - 2;
      const { bytes } = await exportDocx(`${header}\n${'|---'.repeat(columns)}|\n`);
      const grid = [...unpack(bytes).document.matchAll(/<w:gridCol w:w="(\d+)"\/>/g)].map((m) => Number(m[1]));
      assert.deepEqual(grid, widths, header);
      const cells = [...unpack(bytes).document.matchAll(/<w:tcW w:type="dxa" w:w="(\d+)"\/>/g)].map((m) => Number(m[1]));
      assert.deepEqual(cells, widths, header);
    }
  });

  test('a run inside both SUP and SUB keeps the inner one', async () => {
    const { bytes } = await exportDocx('x<sup>up<sub>down</sub></sup>\n');
    const { document } = unpack(bytes);
    const run = runWith(paragraphWith(document, 'down'), 'down');
    assert.equal(run.match(/<w:vertAlign /g).length, 1);
    assert.match(run, /<w:vertAlign w:val="subscript"\/>/);
  });

  test('a footnote that opens with a table keeps the table and its mark', async () => {
    const { bytes } = await exportDocx('See[^t].\n\n[^t]: | a | b |\n    |---|---|\n    | 1 | 2 |\n');
    const note = /<w:footnote w:id="1">.*?<\/w:footnote>/s.exec(unpack(bytes).footnotes)[0];
    assert.match(note, /<w:footnoteRef\/>.*<w:tbl>/s);
    assert.match(textOf(note), /ab12/);
  });
});

describe('a real word processor', { timeout: 300_000 }, () => {
  const soffice = ['/usr/bin/soffice', '/usr/local/bin/soffice'].find((p) => existsSync(p));
  const skip = soffice ? false : 'soffice is not installed';

  // Converts the .docx bytes with LibreOffice into format; returns the path
  // of the converted file.
  async function convert(work, bytes, format) {
    const input = path.join(work, 'in.docx');
    await writeFile(input, bytes);
    await new Promise((resolve, reject) => {
      execFile(soffice, [
        `-env:UserInstallation=file://${work}/profile`, '--headless', '--norestore',
        '--convert-to', format, '--outdir', work, input,
      ], { timeout: 150_000 }, (error, stdout, stderr) => (error ? reject(new Error(`${error.message}\n${stderr}`)) : resolve()));
    });
    return path.join(work, `in.${format}`);
  }

  const plain = (html) => html.replace(/<[^>]*>/g, '').replace(/&nbsp;|\u00A0/g, ' ').replace(/&amp;/g, '&').replace(/\s+/g, ' ');

  test('LibreOffice opens the rich export and finds all of its text, each note in its place', { skip, timeout: 180_000 }, async () => {
    const work = await mkdtemp(path.join(tmpdir(), 'quillmere-lo-'));
    try {
      // HTML keeps the footnotes and the pictures, which a text export drops.
      const html = await readFile(await convert(work, rich.bytes, 'html'), 'utf8');
      const body = /<body[^>]*>(.*)<\/body>/s.exec(html)[1];
      const text = plain(body);
      for (const expected of [
        'Export sample', 'Intro with bold, italic, gone, marked', 'code link', 'x^2', '\\frac{a}{b}',
        'Quoted text', 'Nested quote', 'Quoted heading', 'Quoted item', 'three', 'done task',
        'second paragraph', 'inner two', 'const x = 1;', 'return x;', 'Middle', 'x'.repeat(101),
        'twice', '[Image: Vector]', '[Image: Missing]', 'Definition text', 'Last paragraph.',
        'The alpha note.', 'The beta note with a list: note item',
      ]) {
        assert.ok(text.includes(expected), `LibreOffice's reading lacks ${JSON.stringify(expected)}`);
      }
      assert.equal(body.match(/<img /g)?.length, 2, 'both embedded pictures are shown');

      // Each reference shows its note's number, and each note holds its own
      // text: a note cited twice or from another note shifts none of them.
      assert.ok(text.includes('Notes1 twice1 and another2. Nested3 here, again1.'), 'references are numbered as written');
      const notes = [...body.matchAll(/<div id="sdfootnote(\d+)">(.*?)<\/div>/gs)].map((m) => [m[1], plain(m[2]).trim()]);
      assert.deepEqual(notes, [
        ['1', '1The alpha note.'],
        ['2', '2The beta note with a list: note item'],
        ['3', '3Outer cites4 inside.'],
      ]);
      assert.ok(text.includes('Last paragraph. 4 Inner note only cited by a note.'), 'the note only a note cites follows the body');
    } finally {
      await rm(work, { recursive: true, force: true });
    }
  });

  test('LibreOffice opens front matter as a two-column table and an alert as a shaded, bordered block', { skip, timeout: 180_000 }, async () => {
    const work = await mkdtemp(path.join(tmpdir(), 'quillmere-lo-'));
    try {
      const markdown = '---\ntitle: Field notes\ntags: [birds, coast]\nplace:\n  bay: North\n---\n\n'
        + '> [!WARNING]\n> Tide comes in **fast**.\n>\n> - watch\n\nAfter.\n';
      const { bytes } = await exportDocx(markdown);
      const html = await readFile(await convert(work, bytes, 'html'), 'utf8');
      const body = /<body[^>]*>(.*)<\/body>/s.exec(html)[1];
      const rows = [...body.matchAll(/<tr\b.*?<\/tr>/gs)].map((row) =>
        [...row[0].matchAll(/<td\b.*?<\/td>/gs)].map((cell) => plain(cell[0]).trim()));
      assert.deepEqual(rows, [['title', 'Field notes'], ['tags', 'birds, coast'], ['place', ''], ['bay', 'North']]);
      const text = plain(body);
      for (const expected of ['Warning', 'Tide comes in fast.', 'watch', 'After.']) {
        assert.ok(text.includes(expected), `LibreOffice's reading lacks ${JSON.stringify(expected)}`);
      }
      // The alert's paragraphs carry its shade and border; the paragraph
      // after it carries neither.
      const paragraphOf = (words) => [...body.matchAll(/<p\b[^>]*>.*?<\/p>/gs)].map((m) => m[0]).find((p) => plain(p).includes(words));
      for (const words of ['Warning', 'Tide comes in']) {
        const paragraph = paragraphOf(words);
        assert.match(paragraph, /background: #fff8c5/i, words);
        assert.match(paragraph, /border/i, words);
      }
      assert.match(paragraphOf('Warning'), /<b>|font-weight: bold/i);
      assert.doesNotMatch(paragraphOf('After.'), /background: #fff8c5/i);
    } finally {
      await rm(work, { recursive: true, force: true });
    }
  });

  test('LibreOffice shows a tall picture whole, not cut to one line', { skip, timeout: 180_000 }, async () => {
    const work = await mkdtemp(path.join(tmpdir(), 'quillmere-lo-'));
    try {
      // 300 by 600 pixels: 3.125 by 6.25 inches, so 94 by 188 dots at 30 per inch.
      const { bytes } = await exportDocx('Before.\n\n![Tall](img/tall.png)\n\nAfter.\n');
      const pdf = await convert(work, bytes, 'pdf');
      await new Promise((resolve, reject) => {
        execFile('pdftoppm', ['-r', '30', '-gray', '-f', '1', '-l', '1', '-singlefile', pdf, path.join(work, 'page')],
          (error) => (error ? reject(error) : resolve()));
      });
      const pgm = await readFile(path.join(work, 'page.pgm'));
      const [, width, height] = /^P5\s+(\d+)\s+(\d+)\s+255\s/.exec(pgm.toString('latin1', 0, 40)).map(Number);
      const pixels = pgm.subarray(pgm.length - width * height);
      // Rows crossed by the picture's grey (0x80) over most of its width.
      let rows = 0;
      for (let y = 0; y < height; y += 1) {
        let grey = 0;
        for (let x = 0; x < width; x += 1) if (Math.abs(pixels[y * width + x] - 0x80) <= 8) grey += 1;
        if (grey >= 60) rows += 1;
      }
      assert.ok(rows >= 170, `the picture covers ${rows} rows of dots, not about 188`);
    } finally {
      await rm(work, { recursive: true, force: true });
    }
  });
});
