// Opening documents and moving around in them: start-up file, dialog and keys,
// drops, links, failures, overlapping opens, theme and toast.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { launchBrowser, openViewer, pathIn, PAGE_ORIGIN } from './harness.mjs';

const fixtures = fileURLToPath(new URL('./fixtures/open/', import.meta.url));
const fixture = (name) => path.join(fixtures, name);

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser?.close(); });

async function withViewer(options, body) {
  const viewer = await openViewer(browser, options);
  try {
    await ready(viewer);
    await body(viewer);
  } finally {
    await viewer.close();
  }
}

// The page has finished its start-up once it listens for drops and "open-file".
async function ready({ host }) {
  const until = Date.now() + 10_000;
  while (!(host.subscribed('drag-drop') && host.subscribed('open-file'))) {
    if (Date.now() > until) throw new Error('the page never subscribed to its events');
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
}

const reads = (host) => host.calls.filter((c) => c.name === 'read_markdown').map((c) => c.args.path);

function shown(page, name) {
  return page.waitForFunction((expected) => document.getElementById('filename').textContent === expected
    && !document.getElementById('content').hidden, name);
}

function state(page) {
  return page.evaluate(() => ({
    label: document.getElementById('filename').textContent,
    tooltip: document.getElementById('filename').title,
    saveEnabled: !document.getElementById('save').disabled,
    contentHidden: document.getElementById('content').hidden,
    emptyHidden: document.getElementById('empty').hidden,
    empty: document.getElementById('empty').textContent,
    heading: window.__documentRoot().querySelector('h1')?.textContent ?? null,
  }));
}

test('the file named on the command line opens at start with its name in label and title', async () => {
  const file = fixture('links.md');
  await withViewer({ initialFile: file }, async ({ page, host }) => {
    await shown(page, 'links.md');
    assert.deepEqual(await state(page), {
      label: 'links.md', tooltip: file, saveEnabled: true, contentHidden: false,
      emptyHidden: true, empty: 'Open or drop a Markdown file', heading: 'Links',
    });
    await host.waitForReply('window.set_title');
    assert.equal(host.title, 'links.md — Quillmere');
  });
});

test('an empty or absent start-up file leaves the empty state', async () => {
  for (const initialFile of ['', null]) {
    await withViewer({ initialFile }, async ({ page, host }) => {
      await host.waitForReply('initial_file');
      await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 100)));
      assert.deepEqual(reads(host), []);
      const now = await state(page);
      assert.equal(now.saveEnabled, false);
      assert.equal(now.empty, 'Open or drop a Markdown file');
      assert.equal(now.contentHidden, true);
    });
  }
});

test('links open Markdown files beside the document, scroll to ids, and never navigate', async () => {
  await withViewer({ initialFile: fixture('links.md'), viewport: { width: 800, height: 400 } }, async ({ page, host }) => {
    await shown(page, 'links.md');
    const scrollTop = () => page.$eval('#scroll', (el) => el.scrollTop);
    const headingAtTop = (id) => page.evaluate((target) => {
      const heading = [...window.__documentRoot().querySelectorAll('[id]')].find((el) => el.id === target);
      const top = document.getElementById('scroll').getBoundingClientRect().top;
      return Math.abs(heading.getBoundingClientRect().top - top) < 1;
    }, id);
    const link = (text) => page.locator('#content a', { hasText: text }).first();
    // Clicks the link and tells whether the scroll position moved.
    const clickMoves = async (text) => {
      await link(text).scrollIntoViewIfNeeded();
      const before = await scrollTop();
      await link(text).click();
      await page.evaluate(() => new Promise(requestAnimationFrame));
      return (await scrollTop()) !== before;
    };

    await link('section').click();
    assert.ok(await headingAtTop('section-2'), 'section-2 at the top');
    await link('cafe').click();
    assert.ok(await headingAtTop('café'), 'the percent-encoded id café at the top');
    await link('bold').click();
    assert.ok(await headingAtTop('section-2'), 'a click on markup inside the link');
    // The toolbar's About button has the same id; the document's heading wins.
    await link('about').click();
    assert.ok(await headingAtTop('about'), 'the heading about at the top');
    for (const text of ['missing', 'broken']) {
      assert.equal(await clickMoves(text), false, `${text} moved the page`);
    }

    // Links that do nothing; the one after them shows that none started a read.
    for (const text of ['picture', 'readme', 'web', 'mail']) await link(text).click();
    await link('notes').click();
    await shown(page, 'Notes.TXT');
    assert.deepEqual(reads(host).slice(1), [fixture('Notes.TXT')]);
    assert.equal(page.url(), `${PAGE_ORIGIN}/`);
    assert.deepEqual(host.stray, []);

    // Back to the links, then to other.md#intro: opened at that heading.
    host.emit('open-file', fixture('links.md'));
    await shown(page, 'links.md');
    await page.$eval('#scroll', (el) => { el.scrollTop = 300; });
    await link('other').click();
    await shown(page, 'other.md');
    assert.equal(reads(host).at(-1), fixture('other.md'));
    await page.waitForFunction(() => document.getElementById('scroll').scrollTop > 0);
    assert.ok(await headingAtTop('intro'), 'other.md opened at its heading Intro');
    assert.equal(page.url(), `${PAGE_ORIGIN}/`);
  });
});

test('tables of contents written for GitHub land, and a click inside a link follows it', async () => {
  const filler = Array.from({ length: 40 }, (_, i) => `Filler paragraph ${i} that makes the document scroll.\n`).join('\n');
  const picture = '<svg xmlns="http://www.w3.org/2000/svg" width="40" height="40"><image href="pic.png" width="40" height="40"/></svg>';
  const files = {
    'readme.md': [
      '# Guide', '',
      '- [thanks](#references--thanks)', '- [second](#a--b-1)', '- [own id](#usage-2)', '- [nowhere](#not-a-heading)',
      `- <a href="other.md#set-up--install">picture link</a> ${picture}`,
      `- <a href="other.md#set-up--install">${picture}</a>`,
      '', filler, '## A & B', '', filler, '## A & B', '', filler, '## Usage', '', filler, '## Usage', '', filler,
      '## Usage 2', '', filler, '## References & Thanks', '', filler,
    ].join('\n'),
    'other.md': `# Other\n\n${filler}\n## Set up & Install\n\n${filler}`,
  };
  await withViewer({ files, viewport: { width: 800, height: 400 } }, async ({ page, host, dir }) => {
    // The heading at the top of the view: its text and its place among the
    // headings of that text.
    const headingAtTop = () => page.evaluate(() => {
      const top = document.getElementById('scroll').getBoundingClientRect().top;
      const headings = [...window.__documentRoot().querySelectorAll('h1, h2')];
      const heading = headings.find((el) => Math.abs(el.getBoundingClientRect().top - top) < 1);
      return heading ? [heading.textContent, headings.filter((el) => el.textContent === heading.textContent).indexOf(heading)] : null;
    });
    const open = async () => {
      host.emit('open-file', pathIn(dir, 'readme.md'));
      await shown(page, 'readme.md');
    };
    await open();
    const cases = [
      // [link text, heading at the top: its text and which of that text]
      ['thanks', ['References & Thanks', 0]],
      ['second', ['A & B', 1]],
      // The page's own id for "Usage 2" is usage-2; it wins over GitHub's
      // numbering of the repeated "Usage".
      ['own id', ['Usage 2', 0]],
    ];
    for (const [text, heading] of cases) {
      await page.$eval('#scroll', (el) => { el.scrollTop = 0; });
      await page.locator('#content a', { hasText: text }).click();
      assert.deepEqual(await headingAtTop(), heading, text);
    }
    await page.$eval('#scroll', (el) => { el.scrollTop = 0; });
    await page.locator('#content a', { hasText: 'nowhere' }).click();
    assert.equal(await page.$eval('#scroll', (el) => el.scrollTop), 0);

    // The picture inside the second link takes the click; the link opens
    // other.md at its GitHub-style fragment.
    await page.locator('#content li:last-child image').click();
    await shown(page, 'other.md');
    await page.waitForFunction(() => document.getElementById('scroll').scrollTop > 0);
    assert.deepEqual(await headingAtTop(), ['Set up & Install', 0]);
    assert.deepEqual(reads(host).slice(-1), [pathIn(dir, 'other.md')]);
    assert.equal(page.url(), `${PAGE_ORIGIN}/`);
  });
});

test('a drop opens the first of the dropped files only', async () => {
  const files = { 'a.md': '# A\n', 'b.md': '# B\n', 'c.md': '# C\n' };
  await withViewer({ files }, async ({ page, host, dir }) => {
    const paths = Object.keys(files).map((name) => pathIn(dir, name));
    host.emit('drag-drop', { paths, position: { x: 1, y: 1 } });
    await shown(page, 'a.md');
    // An empty drop afterwards changes nothing.
    host.emit('drag-drop', { paths: [], position: { x: 1, y: 1 } });
    host.emit('open-file', pathIn(dir, 'c.md'));
    await shown(page, 'c.md');
    assert.deepEqual(reads(host), [paths[0], paths[2]]);
  });
});

test('Ctrl/Cmd+O with or without Shift or Alt shows the open dialog; other keys do not', async () => {
  await withViewer({ files: { 'picked.md': '# Picked\n' } }, async ({ page, host, dir }) => {
    const dialogs = () => host.calls.filter((c) => c.name === 'dialog.open');
    const openers = ['Control+KeyO', 'Control+Shift+KeyO', 'Meta+KeyO', 'Control+Alt+KeyO'];
    const others = ['KeyO', 'Shift+KeyO', 'Alt+KeyO', 'Control+KeyP', 'Control+Shift+KeyS'];
    for (const key of [...others, ...openers]) await page.keyboard.press(key);
    // A last press that picks a file: once it has opened, every earlier press is in.
    host.onOpenDialog = () => pathIn(dir, 'picked.md');
    await page.keyboard.press('Control+KeyO');
    await shown(page, 'picked.md');
    assert.equal(dialogs().length, openers.length + 1);
    assert.deepEqual(dialogs()[0].args, {
      multiple: false,
      filters: [
        { name: 'Markdown', extensions: ['md', 'markdown', 'mdown', 'mkd', 'txt'] },
        { name: 'All files', extensions: ['*'] },
      ],
    });
    // The Open button does the same; cancelling changes nothing.
    host.onOpenDialog = () => null;
    await page.click('#open');
    await host.waitForReply('dialog.open', () => dialogs().length === openers.length + 2);
    assert.equal((await state(page)).label, 'picked.md');
    // With a document open, the dialog is asked to start beside it.
    host.onOpenDialog = () => null;
    await page.click('#open');
    await host.waitForReply('dialog.open', () => dialogs().length === openers.length + 3);
    assert.equal(dialogs().at(-1).args.defaultPath, pathIn(dir, 'picked.md'));
  });
});

test('Ctrl/Cmd+Shift+S opens the Save as menu only while a document is open', async () => {
  await withViewer({ files: { 'doc.md': '# Doc\n' } }, async ({ page, host, dir }) => {
    // Records, after the page's own handlers, whether a key's default was suppressed.
    await page.evaluate(() => {
      window.prevented = [];
      window.addEventListener('keydown', (event) => window.prevented.push(event.defaultPrevented));
    });
    const press = async (key) => {
      await page.keyboard.press(key);
      return page.evaluate(() => ({
        prevented: window.prevented.at(-1),
        menuOpen: !document.getElementById('save-menu').hidden,
      }));
    };
    assert.deepEqual(await press('Control+Shift+KeyS'), { prevented: false, menuOpen: false });
    host.emit('open-file', pathIn(dir, 'doc.md'));
    await shown(page, 'doc.md');
    assert.deepEqual(await press('Control+KeyS'), { prevented: false, menuOpen: false });
    assert.deepEqual(await press('Control+Shift+KeyS'), { prevented: true, menuOpen: true });
    assert.equal(await page.evaluate(() => document.activeElement.textContent), 'Text (.txt)');
    await press('Escape');
    assert.deepEqual(await press('Meta+Shift+KeyS'), { prevented: true, menuOpen: true });
  });
});

test('a failed open keeps the last good document in label, title and Save as', async () => {
  await withViewer({ files: { 'good.md': '# Good\n' } }, async ({ page, host, dir }) => {
    host.emit('open-file', pathIn(dir, 'good.md'));
    await shown(page, 'good.md');
    host.emit('drag-drop', { paths: [pathIn(dir, 'gone.md')], position: { x: 1, y: 1 } });
    await page.waitForFunction(() => !document.getElementById('empty').hidden);
    assert.deepEqual(await state(page), {
      label: 'good.md', tooltip: pathIn(dir, 'good.md'), saveEnabled: true, contentHidden: true,
      emptyHidden: false, empty: 'Could not open file: No such file or directory (os error 2)', heading: 'Good',
    });
    assert.equal(host.title, 'good.md — Quillmere');
    // Save as still proposes the good document's name.
    await page.click('#save');
    await page.click('[data-format="txt"]');
    const { args } = await host.waitForReply('dialog.save');
    assert.equal(args.defaultPath, pathIn(dir, 'good.txt'));
  });
});

test('a document that cannot be rendered leaves Save as on the document still in the content', async () => {
  await withViewer({ files: { 'good.md': '# Good\n', 'odd.md': '# Odd\n' } }, async ({ page, host, dir }) => {
    // A host that answers the odd file with something that is not text.
    await page.route(`http://ipc.localhost/read_markdown`, async (route) => {
      if (JSON.parse(route.request().postData()).path !== pathIn(dir, 'odd.md')) return route.fallback();
      return route.fulfill({
        status: 200,
        headers: { 'content-type': 'application/json', 'access-control-allow-origin': PAGE_ORIGIN },
        body: '42',
      });
    });
    host.emit('open-file', pathIn(dir, 'good.md'));
    await shown(page, 'good.md');
    host.emit('open-file', pathIn(dir, 'odd.md'));
    await page.waitForFunction(() => !document.getElementById('empty').hidden);
    const now = await state(page);
    assert.match(now.empty, /^Could not open file: \S/);
    assert.equal(now.label, 'good.md');
    await page.click('#save');
    await page.click('[data-format="txt"]');
    const { args } = await host.waitForReply('dialog.save');
    assert.equal(args.defaultPath, pathIn(dir, 'good.txt'));
  });
});

test('of two overlapping opens, the one that completes last is shown', async () => {
  await withViewer({ files: { 'slow.md': '# Slow\n', 'fast.md': '# Fast\n' } }, async ({ page, host, dir }) => {
    // Every name the label shows, in order.
    await page.evaluate(() => {
      const label = document.getElementById('filename');
      window.labels = [];
      new MutationObserver(() => window.labels.push(label.textContent))
        .observe(label, { childList: true, characterData: true, subtree: true });
    });
    host.delay('read_markdown', 2000);
    host.emit('open-file', pathIn(dir, 'slow.md'));
    while (reads(host).length === 0) await new Promise((resolve) => setTimeout(resolve, 10));
    host.delay('read_markdown', 0);
    host.emit('drag-drop', { paths: [pathIn(dir, 'fast.md')], position: { x: 1, y: 1 } });
    await shown(page, 'slow.md');
    assert.deepEqual(await page.evaluate(() => window.labels), ['fast.md', 'slow.md']);
    assert.equal((await state(page)).heading, 'Slow');
    await page.click('#save');
    await page.click('[data-format="txt"]');
    const { args } = await host.waitForReply('dialog.save');
    assert.equal(args.defaultPath, pathIn(dir, 'slow.txt'));
  });
});

test('a read that fails while a large document is being built stops it, and the failure stays', async () => {
  const rows = Array.from({ length: 30000 }, (_, i) => `| ${i} | row *${i}* | $x_{${i}}$ |`).join('\n');
  const big = `# Big\n\n${Array.from({ length: 400 }, (_, i) => `Paragraph ${i}.`).join('\n\n')}\n\n| n | r | m |\n|---|---|---|\n${rows}\n\n# End\n`;
  // When the failing read completes: while the big document is parsed, or
  // once its first blocks are on screen.
  const moments = {
    'before its first screen': () => document.documentElement.getAttribute('aria-busy') === 'true',
    'after its first screen': () => document.documentElement.getAttribute('aria-busy') === 'true'
      && document.getElementById('filename').textContent === 'big.md',
  };
  for (const [moment, reached] of Object.entries(moments)) {
    await withViewer({ files: { 'good.md': '# Good\n', 'big.md': big } }, async ({ page, host, dir }) => {
      host.emit('open-file', pathIn(dir, 'good.md'));
      await shown(page, 'good.md');
      host.emit('open-file', pathIn(dir, 'big.md'));
      await page.waitForFunction(reached, null, { timeout: 30_000, polling: 5 });
      host.emit('drag-drop', { paths: [pathIn(dir, 'gone.md')], position: { x: 1, y: 1 } });
      await page.waitForFunction(() => !document.getElementById('empty').hidden);
      const placed = await page.evaluate(() => window.__documentRoot().childElementCount);
      // Time for the big document to have gone on if it were going to.
      await page.waitForTimeout(1500);
      const now = await state(page);
      assert.equal(now.empty, 'Could not open file: No such file or directory (os error 2)', moment);
      assert.equal(now.contentHidden, true, moment);
      assert.equal(await page.evaluate(() => window.__documentRoot().childElementCount), placed, moment);
      assert.equal(await page.evaluate(() => window.__documentRoot().querySelector('#end')), null, moment);
      assert.equal(await page.evaluate(() => document.documentElement.hasAttribute('aria-busy')), false, moment);
    });
  }
});

test('the theme starts from storage, cycles auto → light → dark → auto and is remembered', async () => {
  const theme = (page) => page.evaluate(() => ({
    attribute: document.documentElement.getAttribute('data-theme'),
    label: document.getElementById('theme').textContent,
    stored: localStorage.getItem('theme'),
    background: getComputedStyle(document.body).backgroundColor,
  }));
  const white = 'rgb(255, 255, 255)';
  const dark = 'rgb(13, 17, 23)';
  const starts = [
    [{ theme: 'sepia' }, 'light', { attribute: null, label: 'Theme: auto', stored: 'auto', background: white }],
    [{ theme: 'sepia' }, 'dark', { attribute: null, label: 'Theme: auto', stored: 'auto', background: dark }],
    [null, 'light', { attribute: null, label: 'Theme: auto', stored: 'auto', background: white }],
    [{ theme: 'dark' }, 'light', { attribute: 'dark', label: 'Theme: dark', stored: 'dark', background: dark }],
    [{ theme: 'light' }, 'dark', { attribute: 'light', label: 'Theme: light', stored: 'light', background: white }],
  ];
  for (const [storage, colorScheme, expected] of starts) {
    await withViewer({ storage, colorScheme }, async ({ page }) => {
      assert.deepEqual(await theme(page), expected, `${JSON.stringify(storage)} with a ${colorScheme} system`);
    });
  }
  await withViewer({ colorScheme: 'dark' }, async ({ page }) => {
    const cycle = [];
    for (let i = 0; i < 3; i += 1) {
      await page.click('#theme');
      cycle.push(await theme(page));
    }
    assert.deepEqual(cycle, [
      { attribute: 'light', label: 'Theme: light', stored: 'light', background: white },
      { attribute: 'dark', label: 'Theme: dark', stored: 'dark', background: dark },
      { attribute: null, label: 'Theme: auto', stored: 'auto', background: dark },
    ]);
    await page.click('#theme');
    await page.reload();
    assert.equal((await theme(page)).label, 'Theme: light');
  });
});

test('a toast stays 3500 ms, an error toast 8000 ms, and a new one restarts the time', async () => {
  // The heading takes the id "toast"; the notices must still go to the toast.
  await withViewer({ files: { 'doc.md': '# Doc\n\n## Toast\n' }, clock: true }, async ({ page, host, dir }) => {
    host.emit('open-file', pathIn(dir, 'doc.md'));
    await shown(page, 'doc.md');
    host.onSaveDialog = () => pathIn(dir, 'doc.txt');
    await page.clock.pauseAt(await page.evaluate(() => Date.now() + 1000));
    const toast = () => page.evaluate(() => {
      const element = document.querySelector('body > #toast');
      return element.hidden ? null : { text: element.textContent, error: element.classList.contains('error') };
    });
    const save = async (expected) => {
      await page.click('#save');
      await page.click('[data-format="txt"]');
      await page.waitForFunction((text) => document.querySelector('body > #toast').textContent === text, expected);
    };

    await save('Saved doc.txt');
    await page.clock.runFor(3499);
    assert.deepEqual(await toast(), { text: 'Saved doc.txt', error: false });
    await page.clock.runFor(1);
    assert.equal(await toast(), null);

    host.fail('write_file', 'disk full (os error 28)');
    await save('Could not save: disk full (os error 28)');
    await page.clock.runFor(7999);
    assert.deepEqual(await toast(), { text: 'Could not save: disk full (os error 28)', error: true });
    // A new toast 7999 ms in: the old timer must not cut it short.
    await save('Saved doc.txt');
    assert.deepEqual(await toast(), { text: 'Saved doc.txt', error: false });
    await page.clock.runFor(3499);
    assert.notEqual(await toast(), null);
    await page.clock.runFor(1);
    assert.equal(await toast(), null);
    assert.deepEqual(await page.$eval('#content h2', (h) => [h.textContent, h.hidden]), ['Toast', false]);
  });
});
