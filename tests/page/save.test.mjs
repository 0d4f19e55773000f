// The Save as flow in the page: menu and keys, the shortcut, the proposed
// path, cancelling, failures, the wait for the end of a PDF export and the
// one-time loading of the exporter module.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { readFile, writeFile } from 'node:fs/promises';
import { createRequire } from 'node:module';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';
import { launchBrowser, openViewer, pathIn, renderMarkdown } from './harness.mjs';
import { png, saveAs, toastText } from './fixtures/export/saving.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const { unzipSync, strFromU8 } = createRequire(path.join(here, '../../page/package.json'))('fflate');
const run = promisify(execFile);

let browser;
before(async () => {
  browser = await launchBrowser();
}, { timeout: 60_000 });
after(async () => {
  await browser?.close();
});

// A viewer with doc.md open, closed after the test.
async function withDocument(t, markdown = '# Doc\n\nText.\n') {
  const viewer = await openViewer(browser);
  t.after(() => viewer.close());
  await renderMarkdown(viewer.page, markdown);
  return viewer;
}

const focusedText = (page) => page.evaluate(() => document.activeElement?.textContent);
const menuHidden = (page) => page.$eval('#save-menu', (menu) => menu.hidden);
const expanded = (page) => page.getAttribute('#save', 'aria-expanded');
const saveEnabled = (page) => page.$eval('#save', (button) => !button.disabled);
const toastShown = (page) => page.$eval('#toast', (toast) => (toast.hidden ? null : toast.textContent));

describe('menu and keys', { timeout: 60_000 }, () => {
  test('the shortcut does nothing without a document and opens the menu on its first item with one', async (t) => {
    const viewer = await openViewer(browser);
    t.after(() => viewer.close());
    const { page } = viewer;
    for (const keys of ['Control+Shift+S', 'Meta+Shift+S']) {
      await page.keyboard.press(keys);
      assert.equal(await menuHidden(page), true, keys);
    }
    await renderMarkdown(page, '# Doc\n');
    for (const keys of ['Control+Shift+S', 'Meta+Shift+s']) {
      await page.keyboard.press(keys);
      assert.equal(await menuHidden(page), false, keys);
      assert.equal(await expanded(page), 'true');
      assert.equal(await focusedText(page), 'Text (.txt)');
      await page.keyboard.press('Escape');
    }
  });

  test('arrow keys wrap at both ends; Escape closes and returns focus; clicks toggle and close', async (t) => {
    const { page } = await withDocument(t);
    await page.click('#save');
    assert.equal(await focusedText(page), 'Text (.txt)');
    // [key, item focused afterwards]
    for (const [key, item] of [
      ['ArrowUp', 'PDF (.pdf)'],
      ['ArrowDown', 'Text (.txt)'],
      ['ArrowDown', 'Word (.docx)'],
      ['ArrowDown', 'PDF (.pdf)'],
      ['ArrowDown', 'Text (.txt)'],
    ]) {
      await page.keyboard.press(key);
      assert.equal(await focusedText(page), item, key);
    }
    const scrolled = await page.evaluate(() => document.getElementById('scroll').scrollTop);
    assert.equal(scrolled, 0, 'the arrow keys do not scroll the document');

    await page.keyboard.press('Escape');
    assert.equal(await menuHidden(page), true);
    assert.equal(await expanded(page), 'false');
    assert.equal(await page.evaluate(() => document.activeElement?.id), 'save');
    await page.keyboard.press('Escape');
    assert.equal(await menuHidden(page), true);

    await page.click('#save');
    assert.equal(await menuHidden(page), false);
    await page.click('#save');
    assert.equal(await menuHidden(page), true);
    await page.click('#save');
    await page.click('#content h1');
    assert.equal(await menuHidden(page), true);
    assert.equal(await expanded(page), 'false');
  });
});

describe('the proposed path', { timeout: 90_000 }, () => {
  test('is the document\'s folder and name with the format\'s extension; cancelling changes nothing', async (t) => {
    const viewer = await openViewer(browser);
    t.after(() => viewer.close());
    const { page, host } = viewer;
    // These paths exist only for the page; the host serves one text for all.
    const serve = host.dispatch.bind(host);
    host.dispatch = async (name, call, raw, origin) => (name === 'read_markdown'
      ? { status: 200, headers: { 'content-type': 'application/json', 'access-control-allow-origin': origin }, body: '"# Doc\\n"' }
      : serve(name, call, raw, origin));
    const dialogs = [];
    let answered;
    host.onSaveDialog = (args) => {
      dialogs.push(args);
      answered();
      return null;
    };
    const filters = { txt: 'Plain text', docx: 'Word document', pdf: 'PDF' };
    // [open document, format, proposed path]
    const cases = [
      ['C:\\docs\\notes.md', 'txt', 'C:\\docs\\notes.txt'],
      ['C:\\docs\\archive.tar.md', 'txt', 'C:\\docs\\archive.tar.txt'],
      ['/home/u/read me.markdown', 'pdf', '/home/u/read me.pdf'],
      ['C:/docs\\mixed/x.md', 'txt', 'C:\\docs\\mixed\\x.txt'],
      ['C:\\docs\\Guide.final.md', 'docx', 'C:\\docs\\Guide.final.docx'],
      ['C:\\docs\\a#b.md', 'txt', 'C:\\docs\\a#b.txt'],
      ['C:\\docs\\100%25.md', 'txt', 'C:\\docs\\100%25.txt'],
      ['notes.md', 'txt', 'notes.txt'],
      ['/home/u/.notes', 'txt', '/home/u/.txt'],
      ['/home/u/draft.', 'txt', '/home/u/draft..txt'],
      ['\\\\server\\share\\doc.md', 'pdf', '\\\\server\\share\\doc.pdf'],
      // The separator before the name counts: a file at a drive's root.
      ['C:\\notes.md', 'txt', 'C:\\notes.txt'],
    ];
    for (const [current, format, proposed] of cases) {
      host.emit('open-file', current);
      await page.waitForFunction((p) => document.getElementById('filename').title === p, current);
      const asked = new Promise((resolve) => { answered = resolve; });
      await page.click('#save');
      await page.click(`#save-menu [data-format="${format}"]`);
      await asked;
      assert.deepEqual(dialogs.at(-1), { defaultPath: proposed, filters: [{ name: filters[format], extensions: [format] }] }, current);
    }
    assert.equal(dialogs.length, cases.length);
    assert.equal(await toastShown(page), null);
    assert.equal(await saveEnabled(page), true);
    assert.equal(host.calls.filter((c) => c.name === 'write_file' || c.name === 'export_pdf').length, 0);
  });
});

describe('saving', { timeout: 120_000 }, () => {
  test('a failing write shows the host\'s error and frees the button for a new save', async (t) => {
    const viewer = await withDocument(t);
    viewer.host.fail('write_file', 'Access is denied. (os error 5)');
    const failed = await saveAs(viewer, 'txt', 'denied.txt');
    assert.deepEqual([failed.toast, failed.error], ['Could not save: Access is denied. (os error 5)', true]);
    assert.equal(await saveEnabled(viewer.page), true);
    const saved = await saveAs(viewer, 'txt', 'fine.txt');
    assert.deepEqual([saved.toast, saved.error], ['Saved fine.txt', false]);
    assert.equal(saved.bytes.toString(), 'Doc\n===\n\nText.\n');
  });

  test('a PDF export runs until its own "pdf-done"; other paths pass by', async (t) => {
    const viewer = await withDocument(t);
    const { page, host, dir } = viewer;
    let release;
    const held = new Promise((resolve) => { release = resolve; });
    host.onPdf = async (target) => {
      await held;
      await writeFile(target, '%PDF-1.4\n');
      return { ok: true, error: null };
    };
    host.onSaveDialog = () => pathIn(dir, 'doc.pdf');
    await page.click('#save');
    await page.click('#save-menu [data-format="pdf"]');
    await host.waitForReply('export_pdf');
    assert.equal(await toastText(page, /^Saving /), 'Saving doc.pdf\u2026');
    assert.equal(await saveEnabled(page), false);
    assert.ok(host.subscribed('pdf-done'), 'subscribed before the export was asked for');
    const listened = host.calls.findIndex((c) => c.name === 'event.listen' && c.args.event === 'pdf-done');
    assert.ok(listened >= 0 && listened < host.calls.findIndex((c) => c.name === 'export_pdf'));

    const polls = () => host.replies.filter((r) => r.name === 'event.next').length;
    const before = polls();
    host.emit('pdf-done', { path: pathIn(dir, 'other.pdf'), ok: false, error: 'not this one' });
    while (polls() === before) await page.waitForTimeout(20);
    await page.waitForTimeout(200);
    assert.equal(await toastShown(page), 'Saving doc.pdf\u2026');
    assert.equal(await saveEnabled(page), false);
    // While it runs, the shortcut is ignored as well.
    await page.keyboard.press('Control+Shift+S');
    assert.equal(await menuHidden(page), true);

    release();
    assert.equal(await toastText(page, /^Saved /), 'Saved doc.pdf');
    assert.equal(await saveEnabled(page), true);
    assert.equal(host.subscribed('pdf-done'), false);
    assert.equal((await readFile(pathIn(dir, 'doc.pdf'), 'utf8')).slice(0, 5), '%PDF-');
  });

  test('PDF failures end the export with their message, or a fixed one when none is given', async (t) => {
    const viewer = await withDocument(t);
    const { page, host } = viewer;
    // [how it fails, toast]
    const cases = [
      [{ ok: false, error: null }, 'Could not save: PDF export failed'],
      [{ ok: false, error: '' }, 'Could not save: PDF export failed'],
      [{ ok: false, error: 'The printer is gone' }, 'Could not save: The printer is gone'],
      ['export_pdf refused', 'Could not save: Another export is running'],
    ];
    let n = 0;
    for (const [outcome, toast] of cases) {
      if (typeof outcome === 'string') host.fail('export_pdf', 'Another export is running');
      else host.onPdf = async () => outcome;
      n += 1;
      const result = await saveAs(viewer, 'pdf', `fail-${n}.pdf`);
      assert.deepEqual([result.toast, result.error], [toast, true]);
      assert.equal(await saveEnabled(page), true);
      assert.equal(host.subscribed('pdf-done'), false, `${toast}: the subscription is gone`);
    }
  });

  test('the exporter module is fetched once, at the first save past the dialog', async (t) => {
    const viewer = await withDocument(t);
    const { page, host } = viewer;
    const fetched = () => host.requests.filter((url) => /\/assets\/export-[^/]*\.js$/.test(new URL(url).pathname)).length;
    assert.equal(fetched(), 0);
    host.onSaveDialog = () => null;
    await page.click('#save');
    await page.click('#save-menu [data-format="docx"]');
    await host.waitForReply('dialog.save');
    assert.equal(fetched(), 0, 'a cancelled save loads nothing');
    for (const [format, name] of [['txt', 'one.txt'], ['docx', 'two.docx'], ['txt', 'three.txt']]) {
      assert.equal((await saveAs(viewer, format, name)).toast, `Saved ${name}`);
    }
    assert.equal(fetched(), 1);
  });
});

// The words a saved file holds, whatever its format.
async function wordsOf(format, file) {
  if (format === 'txt') return readFile(file, 'utf8');
  if (format === 'docx') {
    const xml = strFromU8(unzipSync(new Uint8Array(await readFile(file)))['word/document.xml']);
    return xml.replace(/<[^>]*>/g, ' ');
  }
  return (await run('pdftotext', [file, '-'])).stdout;
}

// Chromium prints the page as the host would: with the print style sheet.
const printWithChromium = (page) => async (target) => {
  await page.pdf({ path: target });
  return { ok: true, error: null };
};

describe('what a save writes', { timeout: 120_000 }, () => {
  const first = '# ALPHA\n\nThe first document. ![pic](pic.png)\n';
  const second = '# BETA\n\nThe second document.\n';

  // [format, when the second document is opened]
  const cases = [
    ['txt', 'while the dialog asks'],
    ['docx', 'while the dialog asks'],
    ['docx', 'while the picture is read'],
    ['pdf', 'while the dialog asks'],
    ['pdf', 'while the page is printed'],
  ];
  for (const [format, moment] of cases) {
    test(`${format}: the document shown when the format was chosen is saved, though another opens ${moment}`, async (t) => {
      const viewer = await openViewer(browser, { files: { 'pic.png': png(40, 30) } });
      t.after(() => viewer.close());
      const { page, host, dir } = viewer;
      await renderMarkdown(page, first, 'first.md');
      await page.waitForFunction(() => window.__documentRoot().querySelector('img')?.complete);
      const openSecond = async () => {
        await renderMarkdown(page, second, 'second.md');
        assert.equal(await page.$eval('#content h1', (h) => h.textContent), 'BETA');
        // Opening a document does not offer Save as while the export runs.
        assert.equal(await saveEnabled(page), moment === 'while the dialog asks');
      };
      const target = pathIn(dir, `saved.${format}`);
      let proposed;
      host.onSaveDialog = async (args) => {
        proposed = args.defaultPath;
        if (moment === 'while the dialog asks') await openSecond();
        return target;
      };
      if (moment === 'while the picture is read') {
        host.delay('read_binary', 300);
      }
      const print = printWithChromium(page);
      host.onPdf = async (file) => {
        if (moment === 'while the page is printed') await openSecond();
        return print(file);
      };
      await page.click('#save');
      await page.click(`#save-menu [data-format="${format}"]`);
      if (moment === 'while the picture is read') {
        while (!host.calls.some((c) => c.name === 'read_binary')) await page.waitForTimeout(5);
        await openSecond();
      }
      assert.equal(await toastText(page, /^(Saved|Could not save)/), `Saved saved.${format}`);
      assert.equal(proposed, pathIn(dir, `first.${format}`));
      const words = await wordsOf(format, target);
      assert.match(words, /ALPHA/);
      assert.match(words, /The first document\./);
      assert.doesNotMatch(words, /BETA|second document/);
      assert.equal(await saveEnabled(page), true);
      assert.equal(await page.$eval('#content h1', (h) => h.textContent), 'BETA');
    });
  }

  test('a PDF export does not wait for good on a picture that never finishes loading', async (t) => {
    const viewer = await openViewer(browser);
    t.after(() => viewer.close());
    const { page, host } = viewer;
    await page.route(/stalled\.png$/, () => {});
    await renderMarkdown(page, '# Stalled\n\n![never](stalled.png)\n');
    host.onPdf = printWithChromium(page);
    const { toast } = await saveAs(viewer, 'pdf', 'stalled.pdf');
    assert.equal(toast, 'Saved stalled.pdf');
    assert.match(await wordsOf('pdf', pathIn(viewer.dir, 'stalled.pdf')), /Stalled/);
  });

  test('after a failed open, every format holds the document that is still named', async (t) => {
    const viewer = await openViewer(browser);
    t.after(() => viewer.close());
    const { page, host, dir } = viewer;
    await renderMarkdown(page, first.replace(' ![pic](pic.png)', ''), 'first.md');
    host.emit('open-file', pathIn(dir, 'missing.md'));
    await page.waitForFunction(() => document.getElementById('empty').textContent.startsWith('Could not open file: '));
    host.onPdf = printWithChromium(page);
    for (const format of ['txt', 'docx', 'pdf']) {
      const { toast } = await saveAs(viewer, format, `kept.${format}`);
      assert.equal(toast, `Saved kept.${format}`);
      const words = await wordsOf(format, pathIn(dir, `kept.${format}`));
      assert.match(words, /ALPHA/, format);
      assert.match(words, /The first document\./, format);
    }
    // The failure stays on screen; the printout did not bring the document back.
    assert.equal(await page.$eval('#content', (c) => c.hidden), true);
    assert.equal(await page.$('#print-copy'), null);
  });
});
