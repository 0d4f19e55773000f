// Save as in the real program, driven as a user drives it: the menu, the
// native save dialog, the toast; then the written files are read with other
// programs (LibreOffice, poppler).
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { cpSync, existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, renameSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { basename, dirname, join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';
import { cancelDialog, saveThroughMenu } from './dialogs.mjs';
import { documentRoot, launchApp, makeFolder, repoRoot, sleep } from './driver.mjs';

const run = promisify(execFile);

// The tour as plain text, fixed and checked against the conversion rules,
// so that a fault in the converter fails the test.
const tourText = readFileSync(join(dirname(fileURLToPath(import.meta.url)), 'fixtures/tour.txt'), 'utf8');

const headings = (app) => app.execute(
  `return Array.from(${documentRoot}.querySelectorAll("h1, h2, h3, h4, h5, h6"), (h) => h.textContent.trim())`);

// A greyscale picture as pdftoppm writes it (binary PGM, 8 bits).
function readPgm(file) {
  const data = readFileSync(file);
  const header = [];
  let at = 0;
  while (header.length < 4) {
    while (/\s/.test(String.fromCharCode(data[at]))) at += 1;
    if (data[at] === 0x23) {
      while (data[at] !== 0x0a) at += 1;
      continue;
    }
    const start = at;
    while (!/\s/.test(String.fromCharCode(data[at]))) at += 1;
    header.push(data.toString('latin1', start, at));
  }
  const [magic, width, height, maxValue] = header;
  assert.equal(magic, 'P5');
  assert.equal(maxValue, '255');
  return { width: Number(width), height: Number(height), pixels: data.subarray(at + 1) };
}

async function convertWithLibreOffice(file, outDir) {
  const profile = mkdtempSync(join(tmpdir(), 'lo-'));
  try {
    await run('soffice', [`-env:UserInstallation=file://${profile}`, '--headless',
      '--convert-to', 'txt:Text (encoded):UTF8', '--outdir', outDir, file], { timeout: 120000 });
  } finally {
    rmSync(profile, { recursive: true, force: true });
  }
  const converted = join(outDir, basename(file).replace(/\.docx$/, '.txt'));
  assert.ok(existsSync(converted), 'LibreOffice wrote no text');
  return readFileSync(converted, 'utf8');
}

const toolbarTexts = ['Save as', 'Theme:', 'Open or drop', 'Saving ', 'About'];

describe('saving the tour through the Save as menu', () => {
  let app;
  let dir;
  let out;
  before(async () => {
    dir = makeFolder();
    cpSync(join(repoRoot, 'samples'), dir, { recursive: true });
    out = makeFolder();
    app = await launchApp({ args: [join(dir, 'tour.md')] });
    await app.waitFor(`return ${documentRoot}.querySelector("h1")?.textContent === "A tour of Quillmere"`);
    // The Word and PDF files should carry the picture, so it must be there first.
    await app.waitFor(`const img = ${documentRoot}.querySelector("img[data-path]"); return img?.complete && img.naturalWidth > 0`);
  });
  after(async () => {
    await app?.close();
    app?.removeHome();
    for (const folder of [dir, out]) if (folder) rmSync(folder, { recursive: true, force: true });
  });

  test('cancelling the dialog writes nothing and says nothing', async () => {
    const files = readdirSync(dir).sort();
    await app.click('#save');
    await app.click('#save-menu button[data-format="txt"]');
    await cancelDialog('Save As');
    // The host answers a cancelled dialog with null; give a wrong answer
    // time to show.
    await sleep(500);
    assert.equal(await app.execute('return document.getElementById("toast").hidden'), true);
    assert.equal(await app.execute('return document.getElementById("save").disabled'), false);
    assert.deepEqual(readdirSync(dir).sort(), files);
  });

  test('plain text goes to the proposed name beside the document and holds the tour as text', async () => {
    const toast = await saveThroughMenu(app, 'txt', null);
    assert.deepEqual(toast.toasts, ['Saving tour.txt\u2026', 'Saved tour.txt']);
    assert.equal(toast.error, false);

    const bytes = readFileSync(join(dir, 'tour.txt'));
    // UTF-8 without a byte-order mark.
    assert.notDeepEqual([...bytes.subarray(0, 3)], [0xef, 0xbb, 0xbf]);
    assert.equal(bytes.toString('utf8'), tourText);
  });

  test('a Word file opens in LibreOffice with every heading and carries the picture', async () => {
    // A space and a non-ASCII letter, so the path crosses the dialog and the
    // bridge's header encoding intact.
    const target = join(out, 'Tour ü.docx');
    const toast = await saveThroughMenu(app, 'docx', target);
    assert.equal(toast.text, 'Saved Tour ü.docx');

    const bytes = readFileSync(target);
    assert.equal(bytes.subarray(0, 2).toString(), 'PK');
    // Names in a ZIP archive are stored uncompressed.
    assert.match(bytes.toString('latin1'), /word\/media\/[^\0/]+\.png/);
    // The tour's diagram, drawn, as a picture in both forms.
    assert.match(bytes.toString('latin1'), /word\/media\/[^\0/]+\.svg/);
    const text = await convertWithLibreOffice(target, out);
    for (const heading of await headings(app)) assert.ok(text.includes(heading), `heading "${heading}" missing`);
  });

  test('a PDF printed from the dark theme has the document in light colours and no controls', async () => {
    for (let clicks = 0; clicks < 3; clicks += 1) {
      if (await app.execute('return document.getElementById("theme").textContent') === 'Theme: dark') break;
      await app.click('#theme');
    }
    assert.equal(await app.execute('return document.getElementById("theme").textContent'), 'Theme: dark');
    // The screen really is dark, or the check below would prove nothing.
    const screen = await app.execute('return getComputedStyle(document.body).backgroundColor');
    const [red, green, blue] = screen.match(/\d+/g).map(Number);
    assert.ok(red + green + blue < 3 * 80, `the dark theme shows ${screen}`);

    const target = join(out, 'tour.pdf');
    const toast = await saveThroughMenu(app, 'pdf', target);
    assert.equal(toast.text, 'Saved tour.pdf');
    assert.equal(readFileSync(target).subarray(0, 5).toString(), '%PDF-');

    // Compatibility forms fold the "fi" and "fl" ligatures back into letters.
    const text = (await run('pdftotext', ['-layout', target, '-'])).stdout.normalize('NFKC');
    for (const heading of await headings(app)) assert.ok(text.includes(heading), `heading "${heading}" missing`);
    for (const control of toolbarTexts) assert.ok(!text.includes(control), `"${control}" printed`);
    // The diagram is printed as drawn: its labels are there, its source is not.
    assert.ok(text.includes('Has a diagram?') && !text.includes('flowchart LR'), 'the diagram is not printed as drawn');
    const { stdout: images } = await run('pdfimages', ['-list', target]);
    assert.ok(images.trim().split('\n').length > 2, 'the picture is not in the PDF');

    await run('pdftoppm', ['-r', '30', '-gray', '-f', '1', '-l', '1', '-singlefile', target, join(out, 'page1')]);
    const { width, height, pixels } = readPgm(join(out, 'page1.pgm'));
    const light = pixels.filter((value) => value >= 235).length;
    const dark = pixels.filter((value) => value < 100).length;
    assert.ok(light / (width * height) > 0.8, `only ${light} of ${width * height} pixels are light`);
    // Dark text on the light page: the document is there, not blanked out.
    assert.ok(dark > 50, `only ${dark} dark pixels`);
    for (const corner of [0, width - 1, (height - 1) * width, height * width - 1]) {
      assert.ok(pixels[corner] >= 250, `corner pixel ${pixels[corner]}`);
    }
  });

  test('a PDF into a folder that vanished while the dialog asked ends with the system\'s message', async () => {
    // The dialog refuses a folder that does not exist, but it checks only
    // before it asks whether to replace a file; the folder goes meanwhile.
    const folder = join(out, 'stick');
    mkdirSync(folder);
    writeFileSync(join(folder, 'tour.pdf'), 'an earlier PDF');
    const target = join(folder, 'tour.pdf');
    const toast = await saveThroughMenu(app, 'pdf', target, {
      beforeReplace: () => renameSync(folder, join(out, 'stick-unplugged')),
    });
    assert.equal(toast.error, true);
    assert.equal(toast.text, 'Could not save: No such file or directory (os error 2)');
    assert.equal(existsSync(folder), false, 'the folder was created again');
    assert.equal(readFileSync(join(out, 'stick-unplugged', 'tour.pdf'), 'utf8'), 'an earlier PDF');
    assert.equal(await app.execute('return document.getElementById("save").disabled'), false);
  });
});

describe('saving a large document', () => {
  let app;
  let dir;
  before(async () => {
    // Long enough that most of it is out of view and displayed part by part.
    const lines = Array.from({ length: 8000 }, (_, i) => `Line ${i} of the long document.`);
    dir = makeFolder({ 'long.md': `# Long start\n\n${lines.join('\n\n')}\n\n# Long end\n` });
    app = await launchApp({ args: [join(dir, 'long.md')] });
    await app.waitFor('return document.getElementById("filename").textContent === "long.md"', { timeout: 60000 });
  });
  after(async () => {
    await app?.close();
    app?.removeHome();
    if (dir) rmSync(dir, { recursive: true, force: true });
  });

  test('the PDF holds the whole document, also what was never scrolled into view', async () => {
    const target = join(dir, 'long.pdf');
    const toast = await saveThroughMenu(app, 'pdf', target, { timeout: 120000 });
    assert.equal(toast.text, 'Saved long.pdf');
    const text = (await run('pdftotext', [target, '-'], { maxBuffer: 64 * 1024 * 1024 })).stdout;
    for (const expected of ['Long start', 'Line 4000 of the long document.', 'Line 7999 of the long document.', 'Long end']) {
      assert.ok(text.includes(expected), `"${expected}" missing from the PDF`);
    }
  });
});

describe('a PDF after a failed open', () => {
  let app;
  let dir;
  before(async () => {
    dir = makeFolder({ 'kept.md': '# Kept heading\n\n[A missing file](missing.md)\n\nKept body text.\n' });
    app = await launchApp({ args: [join(dir, 'kept.md')] });
    await app.waitFor('return document.getElementById("filename").textContent === "kept.md"');
  });
  after(async () => {
    await app?.close();
    app?.removeHome();
    if (dir) rmSync(dir, { recursive: true, force: true });
  });

  test('holds the document that stays named, while the failure stays on screen', async () => {
    await app.clickInDocument('a[href="missing.md"]');
    await app.waitFor('return document.getElementById("empty").textContent.startsWith("Could not open file: ")');
    assert.equal(await app.execute('return document.getElementById("filename").textContent'), 'kept.md');
    const target = join(dir, 'kept.pdf');
    const toast = await saveThroughMenu(app, 'pdf', target);
    assert.equal(toast.text, 'Saved kept.pdf');
    const text = (await run('pdftotext', [target, '-'])).stdout;
    assert.match(text, /Kept heading/);
    assert.match(text, /Kept body text\./);
    assert.equal(await app.execute('return document.getElementById("content").hidden'), true);
    assert.equal(await app.execute('return document.getElementById("print-copy")'), null);
  });
});
