// Showing the open document again: the rule that finds the reader's place in
// a changed text (run in Node on the page's own module), and the page
// following the host's "file-changed" and "reload-document" events, keeping
// the place, the content when the file goes away, and its loading notice.
import assert from 'node:assert/strict';
import { writeFile, rm } from 'node:fs/promises';
import path from 'node:path';
import { isDeepStrictEqual } from 'node:util';
import { after, before, test } from 'node:test';
import { findPlace } from '../../page/src/readingPlace.js';
import { launchBrowser, openViewer, pageReady, renderMarkdown } from './harness.mjs';

const lines = (...parts) => parts.join('\n');

test('the place is found again by its own lines first, then by the nearest heading still there', () => {
  const doc = lines('# One', '', 'alpha', '', '## Two', '', 'beta', '', 'gamma', '');
  // The block at the top is "beta" (line 6); headings before it: Two (4), One (0).
  const place = { lines: [6, 8], headings: [[4, 5], [0, 1]] };
  const cases = [
    ['unchanged', doc, { line: 6, same: true }],
    ['lines added above', lines('# One', '', 'new', 'lines', '', 'alpha', '', '## Two', '', 'beta', '', 'gamma'), { line: 9, same: true }],
    ['lines removed above', lines('## Two', '', 'beta', '', 'gamma'), { line: 2, same: true }],
    ['changed below only', lines('# One', '', 'alpha', '', '## Two', '', 'beta', '', 'delta'), { line: 6, same: true }],
    ['written with CRLF', doc.replaceAll('\n', '\r\n'), { line: 6, same: true }],
    ['no blank line after it', lines('# One', '', 'alpha', '', '## Two', '', 'beta', '- list'), { line: 6, same: true }],
    ['the block edited: its heading', lines('# One', '', 'alpha', '', 'x', '## Two', '', 'beta!', ''), { line: 5, same: false }],
    ['block and heading gone: the heading before', lines('x', '# One', '', 'alpha', '', 'other'), { line: 1, same: false }],
    ['nothing left: the same line, within the text', lines('a', 'b'), { line: 1, same: false }],
    ['nothing left, longer text: the same line', lines('a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'), { line: 6, same: false }],
  ];
  for (const [name, changed, expected] of cases) {
    assert.deepEqual(findPlace(doc, changed, place), expected, name);
  }
});

test('of several equal blocks the one nearest the old place is taken', () => {
  const doc = lines('same', '', 'same', '', 'same', '', 'same', '');
  const cases = [
    [{ lines: [4, 6], headings: [] }, lines('same', '', 'same', '', 'same', '', 'same'), 4],
    [{ lines: [4, 6], headings: [] }, lines('', 'same', '', 'same', '', 'same'), 3],
    [{ lines: [0, 2], headings: [] }, lines('x', '', 'y', '', 'same'), 4],
  ];
  for (const [place, changed, line] of cases) assert.equal(findPlace(doc, changed, place).line, line);
});

let browser;
before(async () => { browser = await launchBrowser(); });
after(() => browser?.close());

// A document long enough to scroll: numbered sections of paragraphs.
function longDocument({ sections = 30, edit = null, prefix = '' } = {}) {
  const parts = [prefix];
  for (let s = 1; s <= sections; s += 1) {
    parts.push(`## Section ${s}`, '');
    for (let p = 1; p <= 4; p += 1) {
      const text = `Paragraph ${s}.${p} with enough words to fill a line or two of the page at its usual width.`;
      parts.push(edit?.[`${s}.${p}`] ?? text, '');
    }
  }
  return parts.join('\n');
}

// The text of the top-level block at the top of the view and its offset.
function topBlock(page) {
  return page.evaluate(() => {
    const view = document.getElementById('scroll');
    const top = view.getBoundingClientRect().top;
    for (const block of window.__documentRoot().children) {
      const rect = block.getBoundingClientRect();
      if (rect.bottom > top) return { text: block.textContent.trim(), offset: Math.round(rect.top - top) + 0 };
    }
    return null;
  });
}

// The place is put back once the new blocks and fonts have settled, a moment
// after the new text is in; a slow machine must not read it before then.
async function topBlockOnceSettled(page, expected, timeout = 5000) {
  const until = Date.now() + timeout;
  for (;;) {
    const top = await topBlock(page);
    if (isDeepStrictEqual(top, expected) || Date.now() > until) return top;
    await page.waitForTimeout(50);
  }
}

// The page asks the host to watch a document after setting its title, without
// waiting: the request may arrive a moment after the document shows.
async function watchedOnceAsked(host, expected, timeout = 5000) {
  const until = Date.now() + timeout;
  while (host.watched !== expected && Date.now() < until) await new Promise((done) => setTimeout(done, 20));
  return host.watched;
}

async function scrollToBlock(page, text, offset) {
  await page.evaluate(([wanted, down]) => {
    const view = document.getElementById('scroll');
    const block = [...window.__documentRoot().children].find((element) => element.textContent.trim() === wanted);
    view.scrollTop += block.getBoundingClientRect().top - view.getBoundingClientRect().top - down;
  }, [text, offset]);
}

// Writes the file, tells the page what the host would, and waits for text
// to appear in the document.
async function change(viewer, file, text, event, waitFor) {
  await writeFile(file, text);
  viewer.host.emit(...event);
  await viewer.page.waitForFunction((wanted) => window.__documentRoot().textContent.includes(wanted), waitFor);
}

test('a change above the view keeps the block at the top where it was; a changed block gives way to its heading', async () => {
  const viewer = await openViewer(browser);
  try {
    const { page, host, dir } = viewer;
    const file = path.join(dir, 'long.md');
    await renderMarkdown(page, longDocument(), 'long.md');
    assert.equal(await watchedOnceAsked(host, file), file);
    const paragraph = 'Paragraph 20.3 with enough words to fill a line or two of the page at its usual width.';
    await scrollToBlock(page, paragraph, -7);
    assert.deepEqual(await topBlock(page), { text: paragraph, offset: -7 });

    const cases = [
      // [event, new text, text that shows it arrived, expected top]
      [['file-changed', { path: file, exists: true }], longDocument({ prefix: '# Added\n\nA new paragraph.\n' }), 'Added', { text: paragraph, offset: -7 }],
      [['reload-document', null], longDocument({ prefix: '# Added\n\nA new paragraph.\n\nAnd one more.\n' }), 'one more', { text: paragraph, offset: -7 }],
      [['file-changed', { path: file, exists: true }], longDocument({ edit: { '20.3': 'Rewritten.' } }), 'Rewritten', { text: 'Section 20', offset: 0 }],
    ];
    for (const [event, text, marker, expected] of cases) {
      await change(viewer, file, text, event, marker);
      assert.deepEqual(await topBlockOnceSettled(page, expected), expected, marker);
    }
    assert.equal(await page.locator('#toast').isHidden(), true);
  } finally {
    await viewer.close();
  }
});

test('a removed file keeps its content until it returns; a failed reload keeps the document', async () => {
  const viewer = await openViewer(browser);
  try {
    const { page, host, dir } = viewer;
    const file = path.join(dir, 'gone.md');
    await renderMarkdown(page, '# Still here\n\nbody\n', 'gone.md');
    await rm(file);
    host.emit('file-changed', { path: file, exists: false });
    await page.waitForFunction(() => document.getElementById('toast').textContent === 'The file was removed');
    assert.equal(await page.evaluate(() => window.__documentRoot().querySelector('h1')?.textContent), 'Still here');

    // F5 while it is gone reads nothing and empties nothing.
    host.emit('reload-document', null);
    await page.waitForFunction(() => !document.getElementById('toast').hidden);
    await page.waitForTimeout(200);
    assert.equal(await page.evaluate(() => window.__documentRoot().querySelector('h1')?.textContent), 'Still here');
    assert.equal(await page.locator('#content').isVisible(), true);

    await change(viewer, file, '# Back again\n', ['file-changed', { path: file, exists: true }], 'Back again');
    // Events for another file than the one shown change nothing.
    await writeFile(path.join(dir, 'other.md'), '# Other\n');
    host.emit('file-changed', { path: path.join(dir, 'other.md'), exists: true });
    await page.waitForTimeout(300);
    assert.equal(await page.evaluate(() => window.__documentRoot().textContent.trim()), 'Back again');
  } finally {
    await viewer.close();
  }
});

test('watching follows the document shown', async () => {
  const viewer = await openViewer(browser);
  try {
    const { page, host, dir } = viewer;
    await renderMarkdown(page, '# First\n', 'first.md');
    assert.equal(await watchedOnceAsked(host, path.join(dir, 'first.md')), path.join(dir, 'first.md'));
    await renderMarkdown(page, '# Second\n', 'second.md');
    assert.equal(await watchedOnceAsked(host, path.join(dir, 'second.md')), path.join(dir, 'second.md'));
    // A change of the first one no longer reaches the page.
    await writeFile(path.join(dir, 'first.md'), '# First changed\n');
    host.emit('file-changed', { path: path.join(dir, 'first.md'), exists: true });
    await page.waitForTimeout(300);
    assert.equal(await page.evaluate(() => window.__documentRoot().textContent.trim()), 'Second');
  } finally {
    await viewer.close();
  }
});

test('a slow open shows the file name and a progress bar instead of an idle window', async () => {
  const viewer = await openViewer(browser);
  try {
    const { page, host, dir } = viewer;
    await pageReady(page);
    // Quick opens never show the notice. The first open also starts the
    // render worker, which on a busy machine can take longer than the notice
    // waits; the one measured is an ordinary open.
    await renderMarkdown(page, '# Warm\n', 'warm.md');
    await page.evaluate(() => {
      window.__loadingSeen = false;
      new MutationObserver(() => {
        if (!document.getElementById('loading').hidden) window.__loadingSeen = true;
      }).observe(document.getElementById('loading'), { attributes: true });
    });
    await renderMarkdown(page, '# Quick\n', 'quick.md');
    assert.equal(await page.evaluate(() => window.__loadingSeen), false);

    // From the empty window: a fresh viewer.
    const fresh = await openViewer(browser);
    try {
      await pageReady(fresh.page);
      fresh.host.delay('read_markdown', 1200);
      const file = path.join(fresh.dir, 'big notes.md');
      await writeFile(file, '# Big\n');
      fresh.host.emit('open-file', file);
      await fresh.page.waitForFunction(() => !document.getElementById('loading').hidden);
      assert.equal(await fresh.page.locator('#empty .loading-label').textContent(), 'Opening big notes.md');
      assert.equal(await fresh.page.locator('#loading-name').textContent(), 'big notes.md');
      await fresh.page.waitForFunction(() => window.__documentRoot().textContent.includes('Big'));
      assert.equal(await fresh.page.locator('#loading').isHidden(), true);
    } finally {
      await fresh.close();
    }

    // Over a document: the toolbar says it, the document stays meanwhile.
    host.delay('read_markdown', 1200);
    const file = path.join(dir, 'slow one.md');
    await writeFile(file, '# Slow\n');
    host.emit('open-file', file);
    await page.waitForFunction(() => !document.getElementById('loading').hidden);
    assert.equal(await page.locator('#loading-name').textContent(), 'slow one.md');
    assert.equal(await page.evaluate(() => window.__documentRoot().textContent.trim()), 'Quick');
    await page.waitForFunction(() => window.__documentRoot().textContent.includes('Slow'));
    assert.equal(await page.locator('#loading').isHidden(), true);

    // A slow read that fails leaves its message, not the notice.
    const failing = await openViewer(browser);
    try {
      await pageReady(failing.page);
      failing.host.delay('read_markdown', 800);
      failing.host.emit('open-file', path.join(failing.dir, 'missing.md'));
      await failing.page.waitForFunction(() => document.getElementById('empty').textContent.startsWith('Could not open file'));
      assert.equal(await failing.page.locator('#loading').isHidden(), true);
    } finally {
      await failing.close();
    }
  } finally {
    await viewer.close();
  }
});
