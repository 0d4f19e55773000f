// The rendering pipeline, driven through the page's own opening of files:
// Markdown in, facts about the rendered #content out.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, readdirSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import {
  ASSET_ORIGIN, BRIDGE_ORIGIN, PAGE_ORIGIN,
  contentHtml, imagesSettled, launchBrowser, makePng, openViewer, renderMarkdown,
} from './harness.mjs';
import { fileNameOf, folderOf, resolvePath } from '../../page/src/paths.js';

const here = path.dirname(fileURLToPath(import.meta.url));
const fixtureDir = path.join(here, 'fixtures/render');

const pictures = { 'img/pic.png': makePng(4, 3), 'my pic.png': makePng(2, 2, [0, 0, 255]) };

// ---- fixture files -------------------------------------------------------

// Lists are JSON; single values are raw text unless written as a JSON string
// or null, so that TeX and Markdown need no escaping.
function parseValue(kind, text) {
  const t = text.trim();
  if (kind === 'count') return Number(t);
  if (kind === 'loaded') return t === 'true';
  if (['texts', 'attrs', 'children'].includes(kind) || t.startsWith('"') || t === 'null') return JSON.parse(t);
  return t;
}

function parseFact(line) {
  const split = line.indexOf(' = ');
  const left = (split < 0 ? line : line.slice(0, split)).trim();
  const right = split < 0 ? undefined : line.slice(split + 3);
  const kind = left.split(' ', 1)[0];
  let selector = left.slice(kind.length).trim();
  let name;
  if (kind === 'attr' || kind === 'attrs') {
    const at = selector.lastIndexOf(' ');
    name = selector.slice(at + 1);
    selector = selector.slice(0, at).trim();
  }
  const needsValue = !['exists', 'none'].includes(kind);
  if (needsValue && right === undefined) throw new Error(`fact without value: ${line}`);
  return { line, kind, selector, name, expected: needsValue ? parseValue(kind, right) : undefined };
}

function parseFixtureFile(file) {
  const cases = [];
  let current = null;
  let inExpect = false;
  for (const line of readFileSync(path.join(fixtureDir, file), 'utf8').split('\n')) {
    if (line.startsWith('==== ')) {
      current = { title: line.slice(5).trim(), input: [], facts: [], skipping: false };
      cases.push(current);
      inExpect = false;
    } else if (line === '---- expect') {
      inExpect = true;
    } else if (line.startsWith('---- ')) {
      // The exports' sections, which export-fixtures.test.mjs reads.
      inExpect = false;
      current.skipping = true;
    } else if (!current || current.skipping) {
      // Text before the first case is a comment.
    } else if (inExpect) {
      if (line.trim() !== '' && !line.startsWith('//')) current.facts.push(parseFact(line));
    } else {
      current.input.push(line);
    }
  }
  for (const c of cases) c.input = `${c.input.join('\n')}\n`;
  return cases;
}

// Measures every fact in the page; the comparison happens in the test.
function measure(page, facts) {
  return page.evaluate((list) => {
    const content = window.__documentRoot();
    // ":scope" is the document itself; ":scope > X" its top-level X.
    const all = (selector) => {
      if (selector === ':scope') return [content];
      if (selector.startsWith(':scope >')) {
        const rest = selector.slice(':scope >'.length).trim();
        return [...content.children].filter((el) => el.matches(rest));
      }
      return [...content.querySelectorAll(selector)];
    };
    const describeNode = (node) => {
      if (node.nodeType === Node.TEXT_NODE) return node.data.trim() === '' ? null : `text:${node.data}`;
      if (node.nodeType !== Node.ELEMENT_NODE) return null;
      return [node.localName, ...node.classList].join('.');
    };
    return list.map(({ kind, selector, name }) => {
      if (kind === 'window') return null;
      const found = all(selector);
      const first = found[0];
      switch (kind) {
        case 'count': return found.length;
        case 'exists': return found.length > 0;
        case 'none': return found.length === 0;
        case 'text': return first ? first.textContent : '(no element)';
        case 'texts': return found.map((el) => el.textContent);
        case 'attr': return first ? first.getAttribute(name) : '(no element)';
        case 'attrs': return found.map((el) => el.getAttribute(name));
        case 'html': return first ? first.innerHTML : '(no element)';
        case 'children': return first ? [...first.childNodes].map(describeNode).filter(Boolean) : '(no element)';
        case 'loaded': return first ? first.complete && first.naturalWidth > 0 : '(no element)';
        case 'asset': return first ? { path: first.getAttribute('data-path'), src: first.getAttribute('src') } : '(no element)';
        default: return `(unknown fact ${kind})`;
      }
    });
  }, facts.map(({ kind, selector, name }) => ({ kind, selector, name })));
}

function expectedOf(fact, dir) {
  const withDir = (value) => (typeof value === 'string' ? value.replaceAll('{dir}', dir) : value);
  switch (fact.kind) {
    case 'exists':
    case 'none':
      return true;
    case 'asset': {
      const target = path.join(dir, fact.expected);
      return { path: target, src: `${ASSET_ORIGIN}/${encodeURIComponent(target)}` };
    }
    case 'texts':
    case 'attrs':
    case 'children':
      return fact.expected.map(withDir);
    default:
      return withDir(fact.expected);
  }
}

describe('rendering fixtures', () => {
  let browser;
  let viewer;
  before(async () => {
    browser = await launchBrowser();
    viewer = await openViewer(browser, { files: pictures });
  });
  after(async () => {
    await viewer?.close();
    await browser?.close();
  });

  const files = readdirSync(fixtureDir).filter((name) => name.endsWith('.txt')).sort();
  for (const file of files) {
    describe(file, () => {
      for (const fixture of parseFixtureFile(file)) {
        it(fixture.title, async () => {
          await renderMarkdown(viewer.page, fixture.input);
          // A failed render shows its message instead; no fact may pass on it.
          const shown = await viewer.page.evaluate(() => ({
            content: !document.getElementById('content').hidden,
            empty: document.getElementById('empty').hidden ? null : document.getElementById('empty').textContent,
          }));
          assert.deepEqual(shown, { content: true, empty: null }, `${file} / ${fixture.title} did not render`);
          await imagesSettled(viewer.page);
          const actual = await measure(viewer.page, fixture.facts);
          const windowFact = fixture.facts.find((fact) => fact.kind === 'window');
          // The title reaches the host over the bridge, a moment after the
          // document shows.
          for (let waited = 0; windowFact && viewer.host.title !== windowFact.expected && waited < 2000; waited += 50) {
            await new Promise((resolve) => setTimeout(resolve, 50));
          }
          fixture.facts.forEach((fact, i) => {
            // The window's title is the host's to keep.
            const value = fact.kind === 'window' ? viewer.host.title : actual[i];
            assert.deepEqual(value, expectedOf(fact, viewer.dir), `${file} / ${fixture.title}\n  ${fact.line}`);
          });
          // The content policy stops remote pictures before any request is
          // made, and the page asks for no file it does not have.
          assert.deepEqual(viewer.host.stray, []);
        });
      }
    });
  }
});

// ---- path operations -----------------------------------------------------

describe('path operations', () => {
  it('resolves references against a folder', () => {
    const table = [
      ['C:\\docs', 'img/a.png', 'C:\\docs\\img\\a.png'],
      ['C:\\docs', '../shared/b%20c.png', 'C:\\shared\\b c.png'],
      ['C:\\docs', './pic.png?raw=1#top', 'C:\\docs\\pic.png'],
      ['/home/u/notes', 'img\\a.png', '/home/u/notes/img/a.png'],
      ['C:\\docs', '/abs/a.png', '/abs/a.png'],
      ['C:\\docs', '100%.png', 'C:\\docs\\100%.png'],
      ['C:\\docs', 'a%23b.png', 'C:\\docs\\a'],
      ['C:\\docs', '../../x.png', 'x.png'],
      ['C:\\docs', '', 'C:\\docs'],
      // Further cases: drive paths, escaped separators, bad UTF-8, a root base.
      ['C:\\docs', 'D:/other/x.png', 'D:/other/x.png'],
      ['C:\\docs', 'd:\\x.png', 'd:\\x.png'],
      ['C:\\docs', 'C:x.png', 'C:\\docs\\C:x.png'],
      ['/home/u', 'a%2Fb.png', '/home/u/a/b.png'],
      ['/home/u', '%2Fetc%2Fpasswd', '/etc/passwd'],
      ['/home/u', 'caf%C3%A9.png', '/home/u/café.png'],
      ['/home/u', 'bad%E9.png', '/home/u/bad%E9.png'],
      ['/home/u', 'a//b/./c.png', '/home/u/a/b/c.png'],
      ['/home/u', 'x.png?a=%23', '/home/u/x.png'],
      ['', 'x.png', '/x.png'],
      ['/home/u', '../../../x.png', 'x.png'],
      ['C:\\a/b', 'c.png', 'C:\\a\\b\\c.png'],
      // A document opened by bare file name lies in the working directory
      // "."; references that climb above it keep their "..".
      ['.', '../x.png', '../x.png'],
      ['.', '../../img/x.png', '../../img/x.png'],
      ['.', 'a/../../x.png', '../x.png'],
      ['docs', '../../x.png', '../x.png'],
      ['..', '../x.png', '../../x.png'],
    ];
    for (const [base, ref, expected] of table) {
      assert.equal(resolvePath(base, ref), expected, `resolvePath(${JSON.stringify(base)}, ${JSON.stringify(ref)})`);
    }
  });

  it('splits paths at either separator', () => {
    const table = [
      ['C:\\docs\\notes.md', 'C:\\docs', 'notes.md'],
      ['/home/u/notes.md', '/home/u', 'notes.md'],
      ['C:\\docs/mixed\\a.md', 'C:\\docs/mixed', 'a.md'],
      ['notes.md', 'notes.md', 'notes.md'],
      ['/home/u/', '/home/u', ''],
      ['/notes.md', '', 'notes.md'],
      ['', '', ''],
    ];
    for (const [p, folder, name] of table) {
      assert.equal(folderOf(p), folder, `folderOf(${JSON.stringify(p)})`);
      assert.equal(fileNameOf(p), name, `fileNameOf(${JSON.stringify(p)})`);
    }
  });
});

// ---- behaviour around the render ------------------------------------------

describe('rendering behaviour', () => {
  let browser;
  before(async () => { browser = await launchBrowser(); });
  after(async () => { await browser?.close(); });

  it('renders the same text twice to the same markup and ids', async () => {
    const viewer = await openViewer(browser, { files: pictures });
    try {
      const text = readFileSync(path.join(fixtureDir, 'hostile.md'), 'utf8')
        + '\n# Intro\n# Intro\n\nSee[^a] $x^2$ ![gone](gone.png) ![p](img/pic.png)\n\n[^a]: A note.\n';
      await renderMarkdown(viewer.page, text, 'one.md');
      await imagesSettled(viewer.page);
      const first = await contentHtml(viewer.page);
      await renderMarkdown(viewer.page, text, 'one.md');
      await imagesSettled(viewer.page);
      const second = await contentHtml(viewer.page);
      assert.equal(second, first);
      assert.match(first, /id="intro-1"/);
    } finally {
      await viewer.close();
    }
  });

  it('shows the document, hides the empty state and scrolls to the top', async () => {
    const viewer = await openViewer(browser);
    try {
      const { page } = viewer;
      assert.equal(await page.isVisible('#empty'), true);
      assert.equal(await page.isVisible('#content'), false);
      await renderMarkdown(page, Array.from({ length: 300 }, (_, i) => `Line ${i}\n`).join('\n'));
      assert.equal(await page.isVisible('#empty'), false);
      assert.equal(await page.isVisible('#content'), true);
      await page.$eval('#scroll', (el) => { el.scrollTop = 2000; });
      assert.ok(await page.$eval('#scroll', (el) => el.scrollTop) > 0);
      await renderMarkdown(page, '# Short\n', 'short.md');
      assert.equal(await page.$eval('#scroll', (el) => el.scrollTop), 0);
      assert.equal(await page.evaluate(() => window.__documentRoot().children.length), 1);
    } finally {
      await viewer.close();
    }
  });

  it('loads a picture whose folder has spaces, "#" and accents in its name', async () => {
    const folder = 'dossier #1 é';
    const viewer = await openViewer(browser, { files: { [`${folder}/photo été.png`]: makePng() } });
    try {
      await renderMarkdown(viewer.page, '![photo](<photo été.png>)\n', `${folder}/doc.md`);
      await imagesSettled(viewer.page);
      const image = await viewer.page.$eval('#content img', (img) => ({
        path: img.getAttribute('data-path'), loaded: img.naturalWidth > 0,
      }));
      assert.deepEqual(image, { path: path.join(viewer.dir, folder, 'photo été.png'), loaded: true });
    } finally {
      await viewer.close();
    }
  });

  it('requests each picture only at its rewritten address, wherever the picture stands', async () => {
    const viewer = await openViewer(browser, { files: pictures });
    try {
      const rows = Array.from({ length: 600 }, (_, i) => `| ${i} | ![row](img/pic.png?row=${i}) |`).join('\n');
      const text = [
        '![markdown](img/pic.png)', '<div><img src="img/pic.png?raw=1"></div>', 'Text <img src="img/pic.png?inline=1"> here.',
        `| n | picture |\n|---|---|\n${rows}`, '<details>', '', '![late](my%20pic.png)', '', '</details>',
      ].join('\n\n');
      await renderMarkdown(viewer.page, `${text}\n`, 'pics.md', { timeout: 30_000 });
      await viewer.page.waitForFunction(() => !document.documentElement.hasAttribute('aria-busy'), null, { timeout: 30_000 });
      await imagesSettled(viewer.page);
      const pictureRequests = viewer.host.requests.filter((url) => /pic\.png/.test(decodeURIComponent(url)));
      assert.deepEqual(pictureRequests.filter((url) => !url.startsWith(`${ASSET_ORIGIN}/`)), []);
      const loaded = await viewer.page.$$eval('#content img', (images) => images.filter((img) => img.naturalWidth > 0).length);
      assert.equal(loaded, 604);
    } finally {
      await viewer.close();
    }
  });

  it('leaves a newer document alone when an old picture fails late', async () => {
    const viewer = await openViewer(browser);
    try {
      viewer.host.assetDelay = 400;
      await renderMarkdown(viewer.page, '![late](missing.png)\n', 'old.md');
      viewer.host.assetDelay = 0;
      const newer = await renderMarkdown(viewer.page, '# Newer\n\nStill here.\n', 'new.md');
      await viewer.page.waitForTimeout(700);
      assert.equal(await contentHtml(viewer.page), newer);
    } finally {
      await viewer.close();
    }
  });

  it('loads the KaTeX fonts under the content policy, the inlined one included', async () => {
    const viewer = await openViewer(browser);
    try {
      await renderMarkdown(viewer.page, '$\\bigg( \\mathbb{R} \\bigg)$ and $x$\n');
      const faces = await viewer.page.evaluate(async () => {
        await document.fonts.ready;
        return [...document.fonts].filter((f) => f.status === 'loaded').map((f) => f.family);
      });
      assert.ok(faces.includes('KaTeX_Main'), `loaded: ${faces}`);
      assert.ok(faces.includes('KaTeX_Size3'), `loaded: ${faces}`);
      assert.ok(faces.includes('KaTeX_AMS'), `loaded: ${faces}`);
      const fontRequests = viewer.host.requests.filter((url) => url.includes('/assets/KaTeX_'));
      assert.ok(fontRequests.some((url) => /KaTeX_Main-Regular-[\w-]+\.woff2$/.test(url)));
      assert.ok(!fontRequests.some((url) => url.includes('KaTeX_Size3')), 'Size3 comes from the style sheet');
    } finally {
      await viewer.close();
    }
  });
});

// ---- hostile input ---------------------------------------------------------

describe('hostile documents', () => {
  let browser;
  before(async () => { browser = await launchBrowser(); });
  after(async () => { await browser?.close(); });

  const hostile = readFileSync(path.join(fixtureDir, 'hostile.md'), 'utf8');

  // What the sanitized document may never contain, whatever the policy says.
  async function inertnessProblems(page) {
    return page.evaluate(() => {
      const problems = [];
      const content = window.__documentRoot();
      const banned = 'script, iframe, frame, frameset, object, embed, base, meta, link, style, form, noscript, foreignObject, animate, set, use';
      // Template content is a separate fragment; look inside it as well.
      const elements = (root) => [...root.querySelectorAll('*')]
        .flatMap((el) => (el.localName === 'template' ? [el, ...elements(el.content)] : [el]));
      for (const el of elements(content)) {
        if (el.matches(banned)) problems.push(`element ${el.localName}`);
        for (const attr of el.attributes) {
          const value = attr.value.replace(/[\s\u0000-\u001f]/g, '').toLowerCase();
          if (/^on/i.test(attr.name)) problems.push(`${el.localName}[${attr.name}]`);
          if (/^(javascript|vbscript):/.test(value) || (attr.name !== 'src' && value.startsWith('data:'))) {
            problems.push(`${el.localName}[${attr.name}=${attr.value}]`);
          }
          if (/^(srcdoc|formaction|action|xlink:href)$/i.test(attr.name)) problems.push(`${el.localName}[${attr.name}]`);
        }
      }
      // Named elements must not shadow what the page script uses.
      if (typeof document.getElementById !== 'function' || typeof document.querySelector !== 'function') {
        problems.push('document methods clobbered');
      }
      if (!(document.forms instanceof HTMLCollection)) problems.push('document.forms clobbered');
      return problems;
    });
  }

  it('runs nothing from the document even without a content policy', async () => {
    // No policy at all: the sanitizer alone has to keep the page safe.
    const viewer = await openViewer(browser, { files: pictures, policy: null });
    const dialogs = [];
    viewer.page.on('dialog', (dialog) => { dialogs.push(dialog.message()); dialog.dismiss().catch(() => {}); });
    try {
      await renderMarkdown(viewer.page, hostile, 'hostile.md');
      await imagesSettled(viewer.page);
      // Give focus, toggle and media handlers a chance to fire.
      await viewer.page.mouse.move(200, 300);
      await viewer.page.waitForTimeout(300);
      assert.equal(await viewer.page.evaluate(() => window.__pwned), undefined);
      assert.deepEqual(dialogs, []);
      assert.deepEqual(await inertnessProblems(viewer.page), []);
      assert.equal(await viewer.page.title(), 'Quillmere');
      assert.equal(viewer.page.url(), `${PAGE_ORIGIN}/`);
      // Code stays visible as text.
      const code = await viewer.page.$eval('#content pre code', (el) => el.textContent);
      assert.match(code, /onerror="window.__pwned='code'"/);
    } finally {
      await viewer.close();
    }
  });

  it('keeps the document in its place: no covering, no labels for page controls, no page ids', async () => {
    const text = readFileSync(path.join(here, '../fixtures-hostile/out-of-place.md'), 'utf8');
    const viewer = await openViewer(browser, { storage: { 'updates.auto': 'off', theme: 'light' } });
    try {
      const { page, host } = viewer;
      await renderMarkdown(page, text, 'place.md');
      // What a click at each point of the toolbar and of the window's middle
      // would reach.
      const reached = await page.evaluate(() => {
        const at = (x, y) => {
          const element = document.elementFromPoint(x, y);
          return element.closest('#toolbar') ? 'toolbar' : element.closest('#content') ? 'document' : element.id;
        };
        const open = document.getElementById('open').getBoundingClientRect();
        return { open: at(open.x + 4, open.y + 4), filename: at(600, 16), middle: at(500, 400) };
      });
      assert.deepEqual(reached, { open: 'toolbar', filename: 'toolbar', middle: 'document' });
      // Real clicks on the document and on its labels change no setting and
      // open nothing.
      await page.mouse.click(500, 400);
      for (const label of await page.locator('#content label').all()) await label.click({ force: true });
      const after = await page.evaluate(() => ({
        autoUpdates: document.getElementById('auto-updates').checked,
        stored: localStorage.getItem('updates.auto'),
        theme: localStorage.getItem('theme'),
        aboutOpen: document.getElementById('about-dialog').open,
        toast: [document.getElementById('toast').localName, document.getElementById('toast').hidden],
        about: document.getElementById('about').localName,
      }));
      assert.deepEqual(after, {
        autoUpdates: false, stored: 'off', theme: 'light', aboutOpen: false, toast: ['div', true], about: 'button',
      });
      assert.deepEqual(host.calls.filter((call) => call.name.startsWith('dialog.')), []);
      // No style that leaves the flow, reflects, filters, animates or
      // transforms is left; the harmless ones are.
      const styles = await page.evaluate(() => {
        const root = window.__documentRoot();
        const positions = [...root.querySelectorAll('div, label, p')].map((el) => getComputedStyle(el).position);
        return {
          positions: [...new Set(positions)],
          leftovers: [...root.querySelectorAll('[style]')].map((el) => el.getAttribute('style'))
            .filter((style) => /position|inset|z-index|reflect|filter|animation|transform|mask/i.test(style)),
          filterAttributes: root.querySelectorAll('[filter], [mask]').length,
          spinning: root.querySelector('p[style]').getAttribute('style'),
          host: getComputedStyle(document.getElementById('content')).contain,
        };
      });
      assert.deepEqual(styles, {
        positions: ['static'], leftovers: [], filterAttributes: 0, spinning: 'text-align:center;color:red', host: 'layout paint',
      });
      assert.deepEqual(await page.$$eval('#content h1, #content h2', (list) => list.map((h) => h.id)), ['toast', 'about']);
    } finally {
      await viewer.close();
    }
  });

  it('sends no request away from the page under the real content policy', async () => {
    // The page's own update check, due a few seconds after start, is not the
    // document's doing: a slow machine would otherwise see it here.
    const viewer = await openViewer(browser, { files: pictures, storage: { 'updates.auto': 'off' } });
    try {
      await renderMarkdown(viewer.page, hostile, 'hostile.md');
      await imagesSettled(viewer.page);
      await viewer.page.waitForTimeout(300);
      // Only pictures are pointed at the asset origin: the audio element's
      // relative source "x" is asked of the page origin, which has no such
      // file. Anything else that strays fails here.
      assert.deepEqual(viewer.host.stray, [`${PAGE_ORIGIN}/x`]);
      const allowed = new Set([PAGE_ORIGIN, ASSET_ORIGIN, BRIDGE_ORIGIN]);
      assert.deepEqual(viewer.host.requests.filter((url) => !allowed.has(new URL(url).origin)), []);
      assert.equal(await viewer.page.evaluate(() => window.__pwned), undefined);
      assert.deepEqual(await inertnessProblems(viewer.page), []);
      // The remote picture in it shows as blocked.
      const notes = await viewer.page.$$eval('.img-fallback', (list) => list.map((el) => [el.title, el.lastChild.textContent]));
      assert.ok(notes.some(([title, note]) => title === 'https://evil.example/track.png' && note === 'remote image blocked'), JSON.stringify(notes));
    } finally {
      await viewer.close();
    }
  });
});
