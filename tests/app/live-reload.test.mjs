// Reading a document that changes under the reader, in the real program: the
// host watches the file, the page shows each save at the reader's place, F5
// re-reads without emptying the window, and the window keeps its size.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { readFileSync, renameSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';
import { promisify } from 'node:util';
import { documentRoot, launchApp, makeFolder, makeHome, needsX11, sleep } from './driver.mjs';

const run = promisify(execFile);
const shows = (text) => `return ${documentRoot}.textContent.includes(${JSON.stringify(text)})`;

// Numbered sections of paragraphs, long enough to scroll far.
function longDocument(prefix = '') {
  const parts = [prefix];
  for (let s = 1; s <= 40; s += 1) {
    parts.push(`## Section ${s}`, '');
    for (let p = 1; p <= 3; p += 1) parts.push(`Paragraph ${s}.${p} with words enough to fill most of a line.`, '');
  }
  return parts.join('\n');
}

const scrollTo = (text) => `const view = document.getElementById("scroll");
  const block = Array.from(${documentRoot}.children).find((e) => e.textContent.trim() === ${JSON.stringify(text)});
  view.scrollTop += block.getBoundingClientRect().top - view.getBoundingClientRect().top;
  return view.scrollTop;`;
// The block at the top of the view, and how far its top lies from the view's.
const topBlock = `const view = document.getElementById("scroll");
  const top = view.getBoundingClientRect().top;
  const block = Array.from(${documentRoot}.children).find((e) => e.getBoundingClientRect().bottom > top + 1);
  return block && [block.textContent.trim(), block.getBoundingClientRect().top - top];`;

// Layout works in fractions of a pixel and scrolling in whole ones: the
// same place is the same block within a pixel of where it was.
async function assertSamePlace(app, [text, offset], message) {
  const [nowText, nowOffset] = await app.execute(topBlock);
  assert.equal(nowText, text, message);
  assert.ok(Math.abs(nowOffset - offset) <= 1, `${message}: ${nowOffset} against ${offset}`);
}

// Running and not yet reaped by its parent counts as gone.
function alive(pid) {
  try {
    return !/^\d+ \(.*\) Z/.test(readFileSync(`/proc/${pid}/stat`, 'utf8'));
  } catch {
    return false;
  }
}

// The program's own visible window, not one of an instance still closing.
async function xWindow(app) {
  const pid = String(await app.pid());
  const deadline = Date.now() + 10000;
  for (;;) {
    const found = await run('xdotool', ['search', '--onlyvisible', '--pid', pid], { timeout: 5000 })
      .then(({ stdout }) => stdout.trim().split('\n').filter(Boolean).pop(), () => undefined);
    if (found) {
      await run('xdotool', ['windowfocus', '--sync', found], { timeout: 5000 }).catch(() => {});
      return found;
    }
    if (Date.now() > deadline) throw new Error(`no window of process ${pid}`);
    await sleep(100);
  }
}

// Scrolls the block with this text to the top of the view once the
// document and its fonts have settled.
async function scrollToBlock(app, text) {
  await app.waitFor('return document.fonts.status === "loaded" && !document.documentElement.hasAttribute("aria-busy")');
  await app.execute(scrollTo(text));
  return app.waitFor(`const [text, offset] = (() => { ${topBlock} })(); return text === arguments[0] && Math.abs(offset) < 1 && [text, offset];`, {}, text);
}

test('saves show at the reader\'s place, in place or by rename, and a removed file keeps its content', async () => {
  const dir = makeFolder({ 'live.md': longDocument() });
  const file = join(dir, 'live.md');
  const app = await launchApp({ args: [file] });
  try {
    await app.waitFor(shows('Paragraph 40.3'));
    const anchor = 'Paragraph 25.2 with words enough to fill most of a line.';
    const before = await scrollToBlock(app, anchor);

    const saves = [
      // [how the editor saves, new text, what shows it arrived]
      ['written in place', (text) => writeFileSync(file, text), longDocument('# In place\n'), 'In place'],
      ['new file renamed over', (text) => {
        writeFileSync(join(dir, '.live.md.swp'), text);
        renameSync(join(dir, '.live.md.swp'), file);
      }, longDocument('# Renamed over\n\nWith a paragraph above.\n'), 'Renamed over'],
      ['a burst of writes', (text) => {
        for (let i = 0; i < 5; i += 1) writeFileSync(file, `${text}\nburst ${i}\n`);
      }, longDocument('# Burst\n'), 'burst 4'],
    ];
    for (const [name, save, text, marker] of saves) {
      save(text);
      await app.waitFor(shows(marker), { timeout: 5000 });
      await assertSamePlace(app, before, name);
    }

    rmSync(file);
    await app.waitFor('return document.getElementById("toast").textContent === "The file was removed"', { timeout: 5000 });
    assert.equal(await app.execute(shows('burst 4')), true);
    writeFileSync(file, '# Returned\n');
    await app.waitFor(shows('Returned'), { timeout: 5000 });
  } finally {
    await app.close();
  }
});

test('opening another document stops watching the first', async () => {
  const dir = makeFolder({ 'one.md': '# One\n\n[two](two.md)\n', 'two.md': '# Two\n' });
  const app = await launchApp({ args: [join(dir, 'one.md')] });
  try {
    await app.waitFor(shows('One'));
    await app.clickInDocument('a');
    await app.waitFor(`return ${documentRoot}.querySelector("h1")?.textContent === "Two"`);
    writeFileSync(join(dir, 'one.md'), '# One changed\n');
    writeFileSync(join(dir, 'two.md'), '# Two changed\n');
    await app.waitFor(shows('Two changed'), { timeout: 5000 });
    await sleep(400);
    assert.equal(await app.execute(`return ${documentRoot}.textContent.trim()`), 'Two changed');
  } finally {
    await app.close();
  }
});

test('F5 and Ctrl+R re-read the document at the reader\'s place without loading the page again', needsX11, async () => {
  const dir = makeFolder({ 'keys.md': longDocument() });
  const file = join(dir, 'keys.md');
  const app = await launchApp({ args: [file] });
  try {
    await app.waitFor(shows('Paragraph 40.3'));
    const anchor = 'Paragraph 30.1 with words enough to fill most of a line.';
    const before = await scrollToBlock(app, anchor);
    await app.execute('window.samePage = true');
    const id = await xWindow(app);
    for (const key of ['F5', 'ctrl+r']) {
      await app.execute(`window.reloaded = false;
        const root = ${documentRoot};
        new MutationObserver(() => { window.reloaded = true; }).observe(root, { childList: true });`);
      await run('xdotool', ['key', '--window', id, key], { timeout: 5000 });
      await app.waitFor('return window.reloaded === true', { timeout: 5000 });
      await app.waitFor('return !document.documentElement.hasAttribute("aria-busy")');
      assert.equal(await app.execute('return window.samePage === true && !document.getElementById("content").hidden'), true, key);
      await assertSamePlace(app, before, key);
    }
  } finally {
    await app.close();
  }
});

test('the window keeps its size across starts; Ctrl+W and Ctrl+Q close it', needsX11, async () => {
  const home = makeHome();
  const saved = join(home, '.local/share/app.quillmere.Quillmere/window.json');
  const first = await launchApp({ home });
  try {
    await first.waitFor('return document.readyState === "complete"');
    const id = await xWindow(first);
    await run('xdotool', ['windowsize', '--sync', id, '700', '520'], { timeout: 5000 });
    await first.waitFor('return window.innerWidth === 700');
  } finally {
    await first.close();
  }
  assert.deepEqual(JSON.parse(readFileSync(saved, 'utf8')), { width: 700, height: 520, maximized: false });

  const second = await launchApp({ home });
  try {
    await second.waitFor('return window.innerWidth === 700 && window.innerHeight === 520');
  } finally {
    await second.close();
  }

  // A damaged file is ignored: the default size.
  writeFileSync(saved, '{"width": 5, "height": "tall"}');
  const third = await launchApp({ home });
  try {
    await third.waitFor('return window.innerWidth === 1000');
  } finally {
    await third.close();
  }

  for (const key of ['ctrl+w', 'ctrl+q']) {
    const app = await launchApp({ home });
    try {
      await app.waitFor('return document.readyState === "complete"');
      const pid = await app.pid();
      const id = await xWindow(app);
      // The window may be gone before the key is let go: the keys are
      // released on the display itself, or Ctrl would stay held for
      // whatever runs next on this display.
      await run('xdotool', ['key', '--window', id, key], { timeout: 5000 }).catch(() => {});
      await run('xdotool', ['keyup', ...key.split('+')], { timeout: 5000 }).catch(() => {});
      const deadline = Date.now() + 5000;
      while (alive(pid) && Date.now() < deadline) await sleep(100);
      assert.equal(alive(pid), false, key);
    } finally {
      await app.close();
    }
  }
  rmSync(home, { recursive: true, force: true });
});
