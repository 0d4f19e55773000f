// Opening and navigating in the real program.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { join } from 'node:path';
import { test } from 'node:test';
import { promisify } from 'node:util';
import { documentRoot, launchApp, makeFolder, makeHome, needsX11, sleep } from './driver.mjs';

const run = promisify(execFile);
const heading = (text) => `return ${documentRoot}.querySelector("h1")?.textContent === ${JSON.stringify(text)}`;

test('a relative path opens from the working directory and a link opens in the same window', async () => {
  const dir = makeFolder({
    'start.md': '# Start\n\nGo to [the next page](sub/next%20page.md#intro).\n',
    'sub/next page.md': '# Next\n\n## Intro\n',
  });
  const app = await launchApp({ args: ['start.md'], cwd: dir });
  try {
    await app.waitFor(heading('Start'));
    await app.waitForWindowTitle('start.md — Quillmere');
    await app.clickInDocument('a');
    await app.waitFor(heading('Next'));
    await app.waitForWindowTitle('next page.md — Quillmere');
    assert.equal(await app.url(), 'quillmere://app/index.html');
    assert.equal(await app.execute('return document.getElementById("filename").title'), './sub/next page.md');
  } finally {
    await app.close();
  }
});

test('a document opened by bare file name finds pictures above the working directory', async () => {
  const png = Buffer.from(
    'iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAYAAABytg0kAAAAFklEQVR4nGP8z8DwnwEIGBmYGBgYGAAhDgMBzYJ4XQAAAABJRU5ErkJggg==',
    'base64');
  const dir = makeFolder({ 'docs/start.md': '# Start\n\n![above](../up.png) ![beside](here.png)\n', 'up.png': png, 'docs/here.png': png });
  const app = await launchApp({ args: ['start.md'], cwd: join(dir, 'docs') });
  try {
    await app.waitFor(heading('Start'));
    const pictures = await app.waitFor(`const images = Array.from(${documentRoot}.querySelectorAll("img"));
      return images.length === 2 && images.every((img) => img.complete)
        && images.map((img) => [img.getAttribute("data-path"), img.naturalWidth > 0])`);
    assert.deepEqual(pictures, [['../up.png', true], ['./here.png', true]]);
  } finally {
    await app.close();
  }
});

test('a .txt file named on the command line opens and is rendered as Markdown', async () => {
  const dir = makeFolder({ 'notes.txt': '# Plain notes\n\n- first *item*\n' });
  const app = await launchApp({ args: [join(dir, 'notes.txt')] });
  try {
    await app.waitFor(heading('Plain notes'));
    await app.waitForWindowTitle('notes.txt — Quillmere');
    assert.equal(await app.execute(`return ${documentRoot}.querySelector("li em")?.textContent`), 'item');
  } finally {
    await app.close();
  }
});

test('a missing file shows the system message', async () => {
  const dir = makeFolder({});
  const app = await launchApp({ args: [join(dir, 'absent.md')] });
  try {
    const message = await app.waitFor(
      'const e = document.getElementById("empty"); return e.textContent.startsWith("Could not open file: ") && e.textContent');
    assert.match(message, /^Could not open file: No such file or directory \(os error 2\)$/);
  } finally {
    await app.close();
  }
});

test('the chosen theme survives a restart', async () => {
  const home = makeHome();
  const first = await launchApp({ home });
  try {
    await first.waitFor('return document.getElementById("theme").textContent === "Theme: auto"');
    await first.click('#theme');
    await first.click('#theme');
    await first.waitFor('return document.documentElement.dataset.theme === "dark"');
  } finally {
    await first.close();
  }
  const second = await launchApp({ home });
  try {
    await second.waitFor('return document.getElementById("theme").textContent === "Theme: dark"');
    assert.equal(await second.execute('return document.documentElement.dataset.theme'), 'dark');
  } finally {
    await second.close();
  }
});

test('browser keys: find in the document and reload', needsX11, async () => {
  const dir = makeFolder({ 'find.md': '# Finding\n\nThe needle is here.\n' });
  const app = await launchApp({ args: [join(dir, 'find.md')] });
  try {
    await app.waitFor(heading('Finding'));
    const windowId = (await run('xdotool', ['search', '--classname', 'quillmere'])).stdout.trim().split('\n').pop();
    await run('xdotool', ['windowfocus', '--sync', windowId]).catch(() => {});
    await run('xdotool', ['key', '--window', windowId, 'ctrl+f']);
    await sleep(300);
    await run('xdotool', ['type', '--window', windowId, 'needle']);
    await run('xdotool', ['key', '--window', windowId, 'Return']);
    // WebKit selects the match it found.
    await app.waitFor('return String(window.getSelection()).toLowerCase() === "needle"');
    await run('xdotool', ['key', '--window', windowId, 'Escape']);

    // A reload re-reads the document in the same page: it never empties
    // the window.
    await app.execute('window.beforeReload = true');
    await run('xdotool', ['key', '--window', windowId, 'F5']);
    await sleep(500);
    assert.equal(await app.execute('return window.beforeReload === true'), true);
    await app.waitFor(heading('Finding'));
    assert.equal(await app.execute('return document.getElementById("content").hidden'), false);
  } finally {
    await app.close();
  }
});

test('find on a 1 MB document shows the first match and the next while the page keeps answering', needsX11, async () => {
  // A phrase in every part, over a thousand times in all, and one near the end.
  const parts = [];
  for (let i = 0; parts.join('').length < 1024 * 1024; i += 1) {
    parts.push(`## Part ${i}\n\nThe open item with number ${i} and enough ordinary words to fill a line or two of prose.\n\n`
      + `- first point ${i}\n- second point with **strong** text\n\n| Name | Value |\n|---|---:|\n| row ${i} | ${i * 3} |\n\n`);
  }
  parts.push('The final marker sits here.\n');
  const dir = makeFolder({ 'big.md': `# Big\n\n${parts.join('')}` });
  const app = await launchApp({ args: [join(dir, 'big.md')] });
  try {
    await app.waitFor(`return document.getElementById('filename').textContent === 'big.md'
      && !document.documentElement.hasAttribute('aria-busy')`, { timeout: 180000, interval: 500 });
    const windowId = (await run('xdotool', ['search', '--classname', 'quillmere'])).stdout.trim().split('\n').pop();
    await run('xdotool', ['windowfocus', '--sync', windowId]).catch(() => {});
    await run('xdotool', ['key', '--window', windowId, 'ctrl+f']);
    await sleep(300);
    const selected = (text) => `String(window.getSelection()).toLowerCase() === ${JSON.stringify(text)}`;
    // The document is in a shadow root: the selection's own nodes are seen
    // through its composed range.
    const matchNode = `(() => {
      const root = ${documentRoot}; const selection = window.getSelection();
      let ranges;
      try { ranges = selection.getComposedRanges({ shadowRoots: [root] }); } catch { ranges = selection.getComposedRanges(root); }
      return ranges[0]?.startContainer ?? null; })()`;
    // Finding every match at once held this page for a minute and more. A
    // frozen page blocks each WebDriver call, so the wait is cut off from here.
    const answers = (script) => Promise.race([
      app.waitFor(script, { timeout: 20000 }),
      sleep(25000).then(() => { throw new Error(`the page did not answer: ${script}`); }),
    ]);
    const cases = [
      { text: 'open item with', next: true },
      { text: 'final marker', next: false },
    ];
    for (const { text, next } of cases) {
      await run('xdotool', ['key', '--window', windowId, 'ctrl+a']);
      await run('xdotool', ['type', '--window', windowId, '--delay', '20', text]);
      await answers(`return ${selected(text)}`);
      if (!next) continue;
      assert.equal(await app.execute(`window.firstMatch = ${matchNode}; return window.firstMatch !== null`), true);
      await run('xdotool', ['key', '--window', windowId, 'Return']);
      await answers(`return ${selected(text)} && ${matchNode} !== window.firstMatch`);
    }
    await run('xdotool', ['key', '--window', windowId, 'Escape']);
    assert.equal(await app.execute('return document.getElementById("filename").textContent'), 'big.md');
  } finally {
    await app.close();
  }
});
