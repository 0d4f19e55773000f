// Reading in the real program: Back and Forward, the outline, web links
// handed to the desktop's opener, and the zoom.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { chmodSync, existsSync, mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, test } from 'node:test';
import { promisify } from 'node:util';
import { documentRoot, launchApp, makeFolder, makeHome, needsX11, onWayland, sleep } from './driver.mjs';

const run = promisify(execFile);

// WebDriver key values.
const keys = { alt: '\uE00A', control: '\uE009', left: '\uE012', right: '\uE014', f9: '\uE039' };

const paragraphs = (count, word) => Array.from({ length: count },
  (_, i) => `${word} paragraph ${i} has enough words in it to take up a line of the window.`).join('\n\n');

const headingText = (level) => `return ${documentRoot}.querySelector("h${level}")?.textContent`;
const scrollTop = 'return document.getElementById("scroll").scrollTop';
// How far the heading with this text is below the top of the view.
const headingOffset = (text) => `const h = Array.from(${documentRoot}.querySelectorAll("h1, h2, h3"))
  .find((e) => e.textContent === ${JSON.stringify(text)});
  return h ? Math.round(h.getBoundingClientRect().top - document.getElementById("scroll").getBoundingClientRect().top) : null;`;

async function waitForPlace(app, title, place) {
  await app.waitForWindowTitle(`${title} — Quillmere`);
  return app.waitFor(`return Math.abs(document.getElementById("scroll").scrollTop - arguments[0]) <= 1`, {}, place);
}

describe('Back and Forward', () => {
  const dir = makeFolder({
    'a.md': `# Alpha\n\n[Down to the far part](#far)\n\n${paragraphs(40, 'Alpha')}\n\n## Far\n\n`
      + `Now [to the section of Beta](b.md#section).\n\n${paragraphs(40, 'Far')}\n`,
    'b.md': `# Beta\n\n${paragraphs(60, 'Beta')}\n\n## Section\n\nHere.\n\n${paragraphs(40, 'Section')}\n`,
  });

  test('walk two files and an in-document jump, each at the place it was left', async () => {
    const app = await launchApp({ args: ['a.md'], cwd: dir });
    try {
      await app.waitFor(`${headingText(1)} === "Alpha"`);
      assert.deepEqual(await app.execute('return [document.getElementById("back").disabled, document.getElementById("forward").disabled]'),
        [true, true]);

      // The jump inside the document lands on its heading.
      await app.clickInDocument('a[href="#far"]');
      await app.waitFor(`return (() => { ${headingOffset('Far')} })() === 0`);
      const far = await app.execute(scrollTop);
      assert.ok(far > 500, `the far part is further down (${far})`);

      // other.md#section opens the other file at that section.
      await app.clickInDocument('a[href="b.md#section"]');
      await app.waitForWindowTitle('b.md — Quillmere');
      await app.waitFor(`return (() => { ${headingOffset('Section')} })() === 0`);
      const section = await app.execute(scrollTop);
      assert.ok(section > 1000, `the section is far down in Beta (${section})`);
      assert.equal(await app.url(), 'quillmere://app/index.html');

      await app.pressKeys(keys.alt, keys.left);
      await waitForPlace(app, 'a.md', far);
      assert.equal(await app.execute(headingText(1)), 'Alpha');

      await app.click('#back');
      await waitForPlace(app, 'a.md', 0);
      assert.equal(await app.execute('return document.getElementById("back").disabled'), true);

      await app.pressKeys(keys.alt, keys.right);
      await waitForPlace(app, 'a.md', far);

      await app.click('#forward');
      await waitForPlace(app, 'b.md', section);
      assert.equal(await app.execute('return document.getElementById("forward").disabled'), true);

      // A place changed before leaving is the place come back to.
      await app.execute('document.getElementById("scroll").scrollTop = arguments[0]', section - 400);
      await app.pressKeys(keys.alt, keys.left);
      await waitForPlace(app, 'a.md', far);
      await app.pressKeys(keys.alt, keys.right);
      await waitForPlace(app, 'b.md', section - 400);
      assert.deepEqual(await app.execute('return [document.getElementById("back").title, document.getElementById("forward").title]'),
        ['Back (Alt+Left)', 'Forward (Alt+Right)']);
    } finally {
      await app.close();
    }
  });

  test('the mouse\'s back and forward buttons', needsX11, async () => {
    const app = await launchApp({ args: ['a.md'], cwd: dir });
    try {
      await app.waitFor(`${headingText(1)} === "Alpha"`);
      await app.clickInDocument('a[href="#far"]');
      await app.waitFor(`return (() => { ${headingOffset('Far')} })() === 0`);
      const far = await app.execute(scrollTop);
      const { stdout } = await run('xdotool', ['search', '--classname', 'quillmere']);
      const window = stdout.trim().split('\n').pop();
      await run('xdotool', ['mousemove', '--window', window, '400', '400', 'click', '8']);
      await waitForPlace(app, 'a.md', 0);
      await run('xdotool', ['mousemove', '--window', window, '400', '400', 'click', '9']);
      await waitForPlace(app, 'a.md', far);
    } finally {
      await app.close();
    }
  });
});

describe('Outline', () => {
  const dir = makeFolder({
    'guide.md': `# Guide\n\n## Install\n\n${paragraphs(5, 'Install')}\n\n### On Linux\n\n${paragraphs(5, 'Linux')}\n\n`
      + `## Use it\n\n${paragraphs(40, 'Use')}\n\n## Last words\n\n${paragraphs(40, 'Last')}\n`,
  });
  const entries = 'return Array.from(document.querySelectorAll("#outline-list .outline-entry"))'
    + '.map((e) => [e.textContent, e.className.replace("outline-entry level-", ""), e.hasAttribute("aria-current")])';
  const markedIs = (text) =>
    `return (document.querySelector("#outline-list [aria-current]")?.textContent ?? null) === ${JSON.stringify(text)}`;

  test('lists the headings, jumps to one, marks the current section and is remembered', async () => {
    const home = makeHome();
    try {
      let app = await launchApp({ args: ['guide.md'], cwd: dir, home });
      try {
        await app.waitFor(`${headingText(1)} === "Guide"`);
        assert.equal(await app.execute('return getComputedStyle(document.getElementById("outline")).display'), 'none');
        await app.pressKeys(keys.f9);
        await app.waitFor('return document.querySelectorAll("#outline-list .outline-entry").length === 5');
        await app.waitFor(markedIs('Guide'));
        assert.deepEqual(await app.execute(entries), [
          ['Guide', '1', true], ['Install', '2', false], ['On Linux', '3', false], ['Use it', '2', false],
          ['Last words', '2', false],
        ]);
        assert.equal(await app.execute('return document.getElementById("outline-toggle").getAttribute("aria-pressed")'), 'true');

        await app.click('#outline-list li:nth-child(4) .outline-entry');
        await app.waitFor(`return (() => { ${headingOffset('Use it')} })() === 0`);
        await app.waitFor(markedIs('Use it'));

        // Reading on moves the mark.
        await app.execute(`Array.from(${documentRoot}.querySelectorAll("h2")).pop().scrollIntoView()`);
        await app.waitFor(markedIs('Last words'));

        // Enter on an entry jumps too; the jump is a step Back returns from.
        await app.execute('document.querySelector("#outline-list li:nth-child(2) .outline-entry").focus()');
        await app.pressKeys('\uE007');
        await app.waitFor(`return (() => { ${headingOffset('Install')} })() === 0`);
        await app.waitFor(markedIs('Install'));
        await app.click('#back');
        await app.waitFor(markedIs('Last words'));
      } finally {
        await app.close();
      }

      app = await launchApp({ args: ['guide.md'], cwd: dir, home });
      try {
        await app.waitFor('return document.querySelectorAll("#outline-list .outline-entry").length === 5');
        assert.equal(await app.execute('return getComputedStyle(document.getElementById("outline")).display'), 'block');
        await app.click('#outline-toggle');
        assert.equal(await app.execute('return getComputedStyle(document.getElementById("outline")).display'), 'none');
        assert.equal(await app.execute('return localStorage.getItem("outline")'), 'closed');
      } finally {
        await app.close();
      }
    } finally {
      rmSync(home, { recursive: true, force: true, maxRetries: 5 });
    }
  });

  test('at a zoom of 200% the mark still follows the heading at the top', async () => {
    const home = makeHome();
    try {
      const app = await launchApp({ args: ['guide.md'], cwd: dir, home });
      try {
        await app.waitFor(`${headingText(1)} === "Guide"`);
        for (let step = 0; step < 5; step += 1) await app.pressKeys(keys.control, '=');
        await app.waitFor('return localStorage.getItem("zoom") === "2"');
        await app.pressKeys(keys.f9);
        await app.click('#outline-list li:nth-child(5) .outline-entry');
        await app.waitFor(markedIs('Last words'));
        // Its heading just below the top: the section above is the one read.
        await app.execute('document.getElementById("scroll").scrollTop -= 40');
        await app.waitFor(markedIs('Use it'));
      } finally {
        await app.close();
      }
    } finally {
      rmSync(home, { recursive: true, force: true, maxRetries: 5 });
    }
  });
});

// A home whose desktop opens web and mail addresses with a stand-in that
// only writes down what it was given.
function homeWithRecorder() {
  const home = makeHome();
  const applications = join(home, '.local/share/applications');
  mkdirSync(applications, { recursive: true });
  const log = join(home, 'opened.txt');
  const recorder = join(home, 'recorder.sh');
  writeFileSync(recorder, `#!/bin/sh\nfor address in "$@"; do printf '%s\\n' "$address" >> '${log}'; done\n`);
  chmodSync(recorder, 0o755);
  const types = ['x-scheme-handler/http', 'x-scheme-handler/https', 'x-scheme-handler/mailto'];
  writeFileSync(join(applications, 'quillmere-test-recorder.desktop'), ['[Desktop Entry]', 'Type=Application',
    'Name=Recorder', 'NoDisplay=true', `Exec=${recorder} %u`, `MimeType=${types.join(';')};`, ''].join('\n'));
  writeFileSync(join(applications, 'mimeapps.list'), ['[Default Applications]',
    ...types.map((type) => `${type}=quillmere-test-recorder.desktop`), ''].join('\n'));
  return { home, log };
}

describe('Links out', () => {
  const address = 'https://example.com/a%20b?x=1&y=two#part';
  const dir = makeFolder({
    'links.md': `# Links\n\nSee [the site](${address}) or write to <someone@example.com>, or read [the other](other.md).\n`,
    'other.md': '# Other\n',
  });

  test('a web link asks first, and "Open in browser" hands the exact address to the opener', async () => {
    const { home, log } = homeWithRecorder();
    const app = await launchApp({ args: ['links.md'], cwd: dir, home });
    try {
      await app.waitFor(`${headingText(1)} === "Links"`);
      await app.clickInDocument('a[href^="https:"]');
      await app.waitFor('return !document.getElementById("link-bar").hidden');
      assert.equal(await app.execute('return document.getElementById("link-address").textContent'), address);
      await sleep(300);
      assert.equal(existsSync(log), false, 'nothing is opened before the reader chooses');
      assert.equal(await app.url(), 'quillmere://app/index.html');

      await app.click('#link-open');
      await app.waitFor('return document.getElementById("link-bar").hidden');
      const deadline = Date.now() + 10000;
      while (!existsSync(log) && Date.now() < deadline) await sleep(100);
      assert.equal(readFileSync(log, 'utf8'), `${address}\n`);

      // An offer left open goes away with its document.
      await app.clickInDocument('a[href^="https:"]');
      await app.waitFor('return !document.getElementById("link-bar").hidden');
      await app.clickInDocument('a[href="other.md"]');
      await app.waitForWindowTitle('other.md — Quillmere');
      assert.equal(await app.execute('return document.getElementById("link-bar").hidden'), true);
      assert.equal(readFileSync(log, 'utf8'), `${address}\n`);
    } finally {
      await app.close();
      rmSync(home, { recursive: true, force: true, maxRetries: 5 });
    }
  });

  // Weston's headless backend has no seat, and WebKit's clipboard stops the
  // web view without one.
  const noSeat = { skip: onWayland && 'the headless compositor has no seat for a clipboard' };

  test('"Copy address" copies instead of opening', noSeat, async () => {
    const { home, log } = homeWithRecorder();
    const app = await launchApp({ args: ['links.md'], cwd: dir, home });
    try {
      await app.waitFor(`${headingText(1)} === "Links"`);
      await app.clickInDocument('a[href^="mailto:"]');
      await app.waitFor('return document.getElementById("link-address").textContent === "mailto:someone@example.com"');
      await app.click('#link-copy');
      const toast = await app.waitFor('const t = document.getElementById("toast"); return !t.hidden && t.textContent');
      assert.equal(toast, 'Address copied');
      assert.equal(await app.execute('return document.getElementById("link-bar").hidden'), true);
      assert.equal(existsSync(log), false);
      assert.equal(await app.url(), 'quillmere://app/index.html');
    } finally {
      await app.close();
      rmSync(home, { recursive: true, force: true, maxRetries: 5 });
    }
  });

  test('the host opens nothing but whole web and mail addresses', async () => {
    const { home, log } = homeWithRecorder();
    const app = await launchApp({ args: ['links.md'], cwd: dir, home });
    try {
      await app.waitFor(`${headingText(1)} === "Links"`);
      for (const url of ['file:///etc/passwd', 'javascript:alert(1)', 'https:example.com', 'https://example.com/\n--x', '']) {
        assert.deepEqual(await app.invoke('open_external', { url }),
          { status: 400, body: JSON.stringify(`Not allowed to open url ${url}`) }, url);
      }
      await sleep(300);
      assert.equal(existsSync(log), false);
    } finally {
      await app.close();
      rmSync(home, { recursive: true, force: true, maxRetries: 5 });
    }
  });
});

// The text of the page printed to a PDF, laid out as on its pages.
async function printedText(app, target) {
  const reply = await app.invoke('export_pdf', { path: target });
  assert.equal(reply.status, 200, reply.body);
  const deadline = Date.now() + 20000;
  while (!existsSync(target) && Date.now() < deadline) await sleep(100);
  const { stdout } = await run('pdftotext', ['-layout', target, '-']);
  return stdout;
}

describe('Zoom', () => {
  const dir = makeFolder({ 'zoom.md': `# Zoom\n\n${paragraphs(12, 'Zoom')}\n` });
  const measures = `const h = ${documentRoot}.querySelector("h1");
    return { zoom: getComputedStyle(document.documentElement).getPropertyValue("--document-zoom").trim(),
      text: h.getBoundingClientRect().height * Number(getComputedStyle(document.documentElement).getPropertyValue("--document-zoom") || 1),
      button: document.getElementById("open").getBoundingClientRect().height };`;

  test('Ctrl+Plus, Ctrl+Minus and Ctrl+0 scale the document only, and the zoom survives a restart', async () => {
    const home = makeHome();
    try {
      let app = await launchApp({ args: ['zoom.md'], cwd: dir, home });
      let before;
      try {
        await app.waitFor(`${headingText(1)} === "Zoom"`);
        before = await app.execute(measures);
        await app.pressKeys(keys.control, '+');
        await app.pressKeys(keys.control, '+');
        await app.pressKeys(keys.control, '-');
        await app.pressKeys(keys.control, '=');
        await app.waitFor('return localStorage.getItem("zoom") === "1.25"');
      } finally {
        await app.close();
      }
      app = await launchApp({ args: ['zoom.md'], cwd: dir, home });
      try {
        await app.waitFor(`${headingText(1)} === "Zoom"`);
        const after = await app.execute(measures);
        assert.equal(after.zoom, '1.25');
        assert.ok(Math.abs(after.text / before.text - 1.25) < 0.05, `the heading grew with the zoom: ${JSON.stringify([before, after])}`);
        assert.equal(after.button, before.button, 'the toolbar keeps its size');
        const zoomed = await printedText(app, join(dir, 'zoomed.pdf'));
        await app.pressKeys(keys.control, '0');
        await app.waitFor('return localStorage.getItem("zoom") === "1"');
        assert.equal((await app.execute(measures)).zoom, '1');
        // The printout is the same at any zoom.
        assert.equal(zoomed, await printedText(app, join(dir, 'natural.pdf')));
      } finally {
        await app.close();
      }
    } finally {
      rmSync(home, { recursive: true, force: true, maxRetries: 5 });
    }
  });

  test('Ctrl with the mouse wheel zooms one step per notch', needsX11, async () => {
    const app = await launchApp({ args: ['zoom.md'], cwd: dir });
    try {
      await app.waitFor(`${headingText(1)} === "Zoom"`);
      const { stdout } = await run('xdotool', ['search', '--classname', 'quillmere']);
      const window = stdout.trim().split('\n').pop();
      await run('xdotool', ['mousemove', '--window', window, '500', '300']);
      await run('xdotool', ['keydown', 'ctrl', 'click', '4', 'click', '4', 'keyup', 'ctrl']);
      await app.waitFor('return localStorage.getItem("zoom") === "1.25"');
      await run('xdotool', ['keydown', 'ctrl', 'click', '5', 'keyup', 'ctrl']);
      await app.waitFor('return localStorage.getItem("zoom") === "1.1"');
      // Without Ctrl the wheel scrolls as ever.
      await run('xdotool', ['click', '5']);
      await sleep(300);
      assert.equal(await app.execute('return localStorage.getItem("zoom")'), '1.1');
    } finally {
      await app.close();
      app.removeHome();
    }
  });
});
