// The page skeleton, the style sheet and the build's fonts.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, readdirSync } from 'node:fs';
import path from 'node:path';
import { distDir, launchBrowser, openViewer, renderMarkdown } from './harness.mjs';

const light = {
  '--bg': '#ffffff', '--fg': '#1f2328', '--muted': '#59636e', '--border': '#d1d9e0', '--panel': '#f6f8fa',
  '--link': '#0969da', '--code-bg': '#f6f8fa', '--hl-keyword': '#cf222e', '--hl-string': '#0a3069',
  '--hl-comment': '#59636e', '--hl-number': '#0550ae', '--hl-title': '#6639ba', '--hl-attr': '#0550ae',
  '--hl-tag': '#0550ae', '--alert-note': '#0969da', '--alert-tip': '#1a7f37', '--alert-important': '#8250df',
  '--alert-warning': '#9a6700', '--alert-caution': '#d1242f',
};
const dark = {
  '--bg': '#0d1117', '--fg': '#f0f6fc', '--muted': '#9198a1', '--border': '#3d444d', '--panel': '#151b23',
  '--link': '#4493f8', '--code-bg': '#151b23', '--hl-keyword': '#ff7b72', '--hl-string': '#a5d6ff',
  '--hl-comment': '#9198a1', '--hl-number': '#79c0ff', '--hl-title': '#d2a8ff', '--hl-attr': '#79c0ff',
  '--hl-tag': '#7ee787', '--alert-note': '#4493f8', '--alert-tip': '#3fb950', '--alert-important': '#ab7df8',
  '--alert-warning': '#d29922', '--alert-caution': '#f85149',
};

// The minifier may shorten #ffffff to #fff; compare the long form.
const longHex = (value) => value.toLowerCase().replace(/^#([0-9a-f])([0-9a-f])([0-9a-f])$/, '#$1$1$2$2$3$3');

// The theme variables and color-scheme in force on the root element.
async function themeOf(page) {
  const seen = await page.evaluate((names) => {
    const style = getComputedStyle(document.documentElement);
    const vars = Object.fromEntries(names.map((name) => [name, style.getPropertyValue(name).trim()]));
    return { vars, scheme: style.colorScheme, body: getComputedStyle(document.body).backgroundColor };
  }, Object.keys(light));
  seen.vars = Object.fromEntries(Object.entries(seen.vars).map(([name, value]) => [name, longHex(value)]));
  return seen;
}

const setTheme = (page, value) => page.evaluate((v) => {
  if (v === null) document.documentElement.removeAttribute('data-theme');
  else document.documentElement.setAttribute('data-theme', v);
}, value);

describe('page styles', () => {
  let browser;
  before(async () => { browser = await launchBrowser(); });
  after(async () => { await browser?.close(); });

  it('chooses the colour set from data-theme and the system setting', async () => {
    const states = [
      { system: 'light', theme: null, expect: light, scheme: 'light', body: 'rgb(255, 255, 255)' },
      { system: 'light', theme: 'dark', expect: dark, scheme: 'dark', body: 'rgb(13, 17, 23)' },
      { system: 'dark', theme: null, expect: dark, scheme: 'dark', body: 'rgb(13, 17, 23)' },
      { system: 'dark', theme: 'light', expect: light, scheme: 'light', body: 'rgb(255, 255, 255)' },
      { system: 'dark', theme: 'dark', expect: dark, scheme: 'dark', body: 'rgb(13, 17, 23)' },
    ];
    for (const system of ['light', 'dark']) {
      const viewer = await openViewer(browser, { colorScheme: system });
      try {
        for (const state of states.filter((s) => s.system === system)) {
          await setTheme(viewer.page, state.theme);
          const seen = await themeOf(viewer.page);
          const label = `system ${system}, data-theme ${state.theme}`;
          assert.deepEqual(seen.vars, state.expect, label);
          assert.equal(seen.scheme, state.scheme, label);
          assert.equal(seen.body, state.body, label);
        }
      } finally {
        await viewer.close();
      }
    }
  });

  it('follows a change of the system setting live while no theme is chosen', async () => {
    const viewer = await openViewer(browser, { colorScheme: 'light' });
    try {
      await setTheme(viewer.page, null);
      assert.deepEqual((await themeOf(viewer.page)).vars, light);
      await viewer.page.emulateMedia({ colorScheme: 'dark' });
      assert.deepEqual((await themeOf(viewer.page)).vars, dark);
      await setTheme(viewer.page, 'light');
      assert.deepEqual((await themeOf(viewer.page)).vars, light);
    } finally {
      await viewer.close();
    }
  });

  it('prints light, without controls, with the document flowing over the pages', async () => {
    const viewer = await openViewer(browser, { colorScheme: 'dark' });
    try {
      const { page } = viewer;
      await renderMarkdown(page, '# Title\n\n```js\nconst veryLongLine = "' + 'x'.repeat(400) + '";\n```\n');
      // Everything that could be on screen is shown before printing.
      await page.evaluate(() => {
        for (const id of ['toast', 'update-bar', 'empty']) document.getElementById(id).hidden = false;
        document.getElementById('toast').textContent = 'Saved';
      });
      for (const theme of ['dark', null, 'light']) {
        await setTheme(page, theme);
        await page.emulateMedia({ media: 'print' });
        const seen = await themeOf(page);
        assert.deepEqual(seen.vars, light, `printing with data-theme ${theme}`);
        // The colour scheme itself is not switched for print.
        assert.equal(seen.scheme, theme === 'light' ? 'light' : 'dark');
        await page.emulateMedia({ media: 'screen' });
      }
      await setTheme(page, 'dark');
      await page.emulateMedia({ media: 'print' });
      const printed = await page.evaluate(() => {
        // Page elements first, then the rendered document's.
        const css = (selector) => getComputedStyle(document.querySelector(selector) ?? window.__documentRoot().querySelector(selector));
        return {
          hidden: ['#toolbar', '#toast', '#empty', '#update-bar'].map((s) => css(s).display),
          html: css('html').display,
          body: [css('body').display, css('body').backgroundColor],
          scroll: css('#scroll').overflow,
          doc: [css('.markdown-body').maxWidth, css('.markdown-body').paddingLeft, css('.markdown-body').fontSize],
          pre: [css('pre').whiteSpace, css('pre').breakInside],
          heading: css('h1').breakAfter,
          exact: [css('pre').printColorAdjust, css('h1').printColorAdjust],
        };
      });
      assert.deepEqual(printed.hidden, ['none', 'none', 'none', 'none']);
      assert.deepEqual(printed.body, ['block', 'rgb(255, 255, 255)']);
      assert.equal(printed.html, 'block');
      assert.equal(printed.scroll, 'visible');
      assert.deepEqual(printed.doc, ['none', '0px', '14.6667px']);
      assert.equal(printed.pre[0], 'pre-wrap');
      assert.equal(printed.pre[1], 'avoid');
      assert.equal(printed.heading, 'avoid');
      assert.deepEqual(printed.exact, ['exact', 'exact']);
      // A long code line wraps instead of running off the page.
      const wraps = await page.$eval('pre', (pre) => pre.scrollWidth <= pre.clientWidth);
      assert.equal(wraps, true);
    } finally {
      await viewer.close();
    }
  });

  it('keeps hidden elements hidden over their display rules', async () => {
    const viewer = await openViewer(browser);
    try {
      const displays = () => viewer.page.evaluate(() => ['save-menu', 'update-bar', 'toast', 'content']
        .map((id) => getComputedStyle(document.getElementById(id)).display));
      assert.deepEqual(await displays(), ['none', 'none', 'none', 'none']);
      await viewer.page.evaluate(() => {
        for (const id of ['save-menu', 'update-bar']) document.getElementById(id).hidden = false;
      });
      const shown = await displays();
      assert.deepEqual(shown.slice(0, 2), ['flex', 'flex']);
    } finally {
      await viewer.close();
    }
  });

  it('lets wide tables and formulas scroll in their own box, not the page', async () => {
    const viewer = await openViewer(browser, { viewport: { width: 640, height: 600 } });
    try {
      const columns = Array.from({ length: 24 }, (_, i) => `column${i}`);
      const table = `| ${columns.join(' | ')} |\n|${columns.map(() => '---').join('|')}|\n| ${columns.join(' | ')} |\n`;
      const formula = `$$\n${Array.from({ length: 120 }, (_, i) => `x_{${i}}`).join(' + ')}\n$$\n`;
      await renderMarkdown(viewer.page, `${table}\n${formula}\n${'averyveryverylongwordwithoutanybreak'.repeat(8)}\n`);
      const sizes = await viewer.page.evaluate(() => {
        const box = (el) => ({ scroll: el.scrollWidth, client: el.clientWidth });
        return {
          table: box(window.__documentRoot().querySelector('table')),
          formula: box(window.__documentRoot().querySelector('.katex-display')),
          scroll: box(document.getElementById('scroll')),
          formulaScrollsY: getComputedStyle(window.__documentRoot().querySelector('.katex-display')).overflowY,
        };
      });
      assert.ok(sizes.table.scroll > sizes.table.client, JSON.stringify(sizes.table));
      assert.ok(sizes.formula.scroll > sizes.formula.client, JSON.stringify(sizes.formula));
      assert.equal(sizes.formulaScrollsY, 'hidden');
      assert.ok(sizes.scroll.scroll <= sizes.scroll.client, `page widened: ${JSON.stringify(sizes.scroll)}`);
    } finally {
      await viewer.close();
    }
  });

  it('cuts a long file name with an ellipsis and keeps Theme and About visible', async () => {
    const viewer = await openViewer(browser, { viewport: { width: 600, height: 400 } });
    try {
      const name = `${'a-very-long-file-name-'.repeat(8)}.md`;
      await renderMarkdown(viewer.page, '# Long\n', name);
      await viewer.page.waitForFunction((n) => document.getElementById('filename').textContent === n, name);
      const layout = await viewer.page.evaluate(() => {
        const label = document.getElementById('filename');
        const right = (id) => document.getElementById(id).getBoundingClientRect().right;
        return {
          cut: label.scrollWidth > label.clientWidth,
          overflow: getComputedStyle(label).textOverflow,
          theme: right('theme'),
          about: right('about'),
          width: window.innerWidth,
        };
      });
      assert.equal(layout.cut, true);
      assert.equal(layout.overflow, 'ellipsis');
      assert.ok(layout.theme <= layout.width && layout.about <= layout.width, JSON.stringify(layout));
    } finally {
      await viewer.close();
    }
  });

  it('has the skeleton the page script relies on, in document order', async () => {
    const viewer = await openViewer(browser);
    try {
      const skeleton = await viewer.page.evaluate(() => {
        const pick = (el) => {
          const attrs = {};
          for (const name of ['id', 'class', 'role', 'title', 'type', 'hidden', 'disabled', 'aria-haspopup',
            'aria-expanded', 'aria-labelledby', 'aria-live', 'data-format', 'alt', 'width', 'height', 'method',
            'autofocus', 'aria-label', 'aria-controls', 'aria-pressed']) {
            if (el.hasAttribute(name)) attrs[name] = el.getAttribute(name);
          }
          return { tag: el.localName, ...attrs };
        };
        return {
          lang: document.documentElement.lang,
          charset: document.characterSet,
          viewport: document.querySelector('meta[name=viewport]')?.content,
          title: document.title,
          inlineScripts: [...document.scripts].filter((s) => !s.src).length,
          moduleScript: [...document.scripts].map((s) => [s.type, s.crossOrigin, new URL(s.src).pathname.startsWith('/assets/')]),
          styleSheets: [...document.querySelectorAll('link[rel=stylesheet]')]
            .map((l) => [l.crossOrigin, new URL(l.href).pathname.startsWith('/assets/')]),
          ids: [...document.body.querySelectorAll('[id]')].map((el) => el.id),
          body: [...document.body.children].map(pick),
          elements: Object.fromEntries([...document.body.querySelectorAll('[id], [data-format]')]
            .map((el) => [el.id || `format-${el.dataset.format}`, pick(el)])),
          texts: Object.fromEntries(['open', 'about', 'empty', 'about-name', 'check-updates', 'update-download',
            'update-later', 'about-close', 'link-open', 'link-copy'].map((id) => [id, document.getElementById(id).textContent])),
          save: document.getElementById('save').textContent,
          menu: [...document.querySelectorAll('#save-menu > button')].map((b) => [b.dataset.format, b.role ?? b.getAttribute('role'), b.textContent]),
          auto: document.querySelector('label.about-auto').textContent,
          autoInput: document.querySelector('label.about-auto > input#auto-updates[type=checkbox]') !== null,
          meta: [...document.querySelectorAll('#about-dialog > p.about-meta')].map((p) => p.innerHTML.split(/<br\s*\/?>/)),
          head: document.querySelector('.about-head > img#about-icon + div > h2#about-name + div#about-version') !== null,
          closeInForm: document.querySelector('#about-dialog > form[method=dialog] > button#about-close[autofocus]') !== null,
          blockedCloseInForm: document.querySelector('#blocked-dialog > form[method=dialog] > button#blocked-close:not([type])') !== null,
        };
      });
      assert.equal(skeleton.lang, 'en');
      assert.equal(skeleton.charset, 'UTF-8');
      assert.equal(skeleton.viewport, 'width=device-width, initial-scale=1.0');
      assert.equal(skeleton.title, 'Quillmere');
      assert.equal(skeleton.inlineScripts, 0);
      assert.deepEqual(skeleton.moduleScript, [['module', 'anonymous', true]]);
      assert.deepEqual(skeleton.styleSheets, [['anonymous', true]]);
      assert.deepEqual(skeleton.ids, [
        'toolbar', 'back', 'forward', 'open', 'save-wrap', 'save', 'save-menu', 'outline-toggle', 'filename', 'loading', 'loading-name',
        'blocked', 'theme', 'about', 'about-dialog', 'about-icon', 'about-name', 'about-version', 'check-updates',
        'update-status', 'auto-updates', 'about-close', 'blocked-dialog', 'blocked-heading', 'blocked-summary',
        'blocked-list', 'blocked-copied', 'blocked-copy', 'blocked-close', 'update-bar', 'update-text',
        'update-download', 'update-later', 'link-bar', 'link-address', 'link-open', 'link-copy', 'link-close',
        'reader', 'outline', 'outline-list', 'scroll', 'empty', 'content', 'toast',
      ]);
      assert.deepEqual(skeleton.body.map((el) => [el.tag, el.id]), [
        ['header', 'toolbar'], ['dialog', 'about-dialog'], ['dialog', 'blocked-dialog'], ['div', 'update-bar'],
        ['div', 'link-bar'], ['div', 'reader'], ['div', 'toast'],
      ]);
      const e = skeleton.elements;
      assert.deepEqual(e.open, { tag: 'button', id: 'open', title: 'Open (Ctrl/Cmd+O)' });
      assert.deepEqual(e.back, { tag: 'button', id: 'back', title: 'Back (Alt+Left)', disabled: '', 'aria-label': 'Back' });
      assert.deepEqual(e.forward, {
        tag: 'button', id: 'forward', title: 'Forward (Alt+Right)', disabled: '', 'aria-label': 'Forward',
      });
      assert.deepEqual(e['outline-toggle'], {
        tag: 'button', id: 'outline-toggle', title: 'Outline (F9)', 'aria-controls': 'outline', 'aria-pressed': 'false',
      });
      assert.deepEqual(e.outline, { tag: 'nav', id: 'outline', hidden: '', 'aria-label': 'Outline' });
      assert.deepEqual(e['link-bar'], { tag: 'div', id: 'link-bar', role: 'dialog', hidden: '', 'aria-label': 'Web link' });
      assert.deepEqual(e.save, {
        tag: 'button', id: 'save', title: 'Save as (Ctrl/Cmd+Shift+S)', 'aria-haspopup': 'menu',
        'aria-expanded': 'false', disabled: '',
      });
      assert.deepEqual(e['save-menu'], { tag: 'div', id: 'save-menu', role: 'menu', hidden: '' });
      assert.deepEqual(e.filename, { tag: 'span', id: 'filename' });
      assert.deepEqual(e.blocked, {
        tag: 'button', id: 'blocked', title: 'Show the addresses that were not loaded', type: 'button',
        hidden: '', 'aria-haspopup': 'dialog',
      });
      assert.deepEqual(e['blocked-dialog'], { tag: 'dialog', id: 'blocked-dialog', 'aria-labelledby': 'blocked-heading' });
      assert.deepEqual(e['blocked-copy'], { tag: 'button', id: 'blocked-copy', type: 'button' });
      assert.equal(skeleton.blockedCloseInForm, true);
      assert.deepEqual(e.theme, { tag: 'button', id: 'theme', title: 'Switch theme' });
      assert.deepEqual(e.about, { tag: 'button', id: 'about', title: 'About Quillmere' });
      assert.deepEqual(e['about-dialog'], { tag: 'dialog', id: 'about-dialog', 'aria-labelledby': 'about-name' });
      assert.deepEqual(e['about-icon'], { tag: 'img', id: 'about-icon', alt: '', width: '64', height: '64' });
      assert.deepEqual(e['check-updates'], { tag: 'button', id: 'check-updates', type: 'button' });
      assert.deepEqual(e['update-status'], { tag: 'span', id: 'update-status', role: 'status' });
      assert.deepEqual(e['update-bar'], { tag: 'div', id: 'update-bar', role: 'status', hidden: '' });
      assert.deepEqual(e['update-download'], { tag: 'button', id: 'update-download', type: 'button' });
      assert.deepEqual(e['update-later'], {
        tag: 'button', id: 'update-later', type: 'button', title: "Don't show this version again",
      });
      assert.deepEqual(e.empty, { tag: 'div', id: 'empty' });
      assert.deepEqual(e.content, { tag: 'article', id: 'content', class: 'markdown-body', hidden: '' });
      assert.deepEqual(e.toast, { tag: 'div', id: 'toast', role: 'status', 'aria-live': 'polite', hidden: '' });
      assert.deepEqual(skeleton.texts, {
        open: 'Open', about: 'About', empty: 'Open or drop a Markdown file', 'about-name': 'Quillmere',
        'check-updates': 'Check for updates', 'update-download': 'Download', 'update-later': 'Not now',
        'about-close': 'Close', 'link-open': 'Open in browser', 'link-copy': 'Copy address',
      });
      assert.equal(skeleton.save, 'Save as \u25BE');
      assert.deepEqual(skeleton.menu, [
        ['txt', 'menuitem', 'Text (.txt)'], ['docx', 'menuitem', 'Word (.docx)'], ['pdf', 'menuitem', 'PDF (.pdf)'],
      ]);
      assert.equal(skeleton.auto, ' Tell me when a new version is available');
      assert.equal(skeleton.autoInput, true);
      assert.equal(skeleton.meta[0][0], 'A fast, private Markdown viewer. Everything stays on your computer.');
      assert.equal(skeleton.meta[1].length, 2);
      assert.match(skeleton.meta[1][0], /^©/);
      assert.match(skeleton.meta[1][1], /open-source components/);
      assert.equal(skeleton.head, true);
      assert.equal(skeleton.closeInForm, true);
    } finally {
      await viewer.close();
    }
  });
});

describe('built math fonts', () => {
  const assets = readdirSync(path.join(distDir, 'assets'));
  const css = readFileSync(path.join(distDir, 'assets', assets.find((name) => /^index-.*\.css$/.test(name))), 'utf8');
  const faces = [
    'AMS-Regular', 'Caligraphic-Bold', 'Caligraphic-Regular', 'Fraktur-Bold', 'Fraktur-Regular', 'Main-Bold',
    'Main-BoldItalic', 'Main-Italic', 'Main-Regular', 'Math-BoldItalic', 'Math-Italic', 'SansSerif-Bold',
    'SansSerif-Italic', 'SansSerif-Regular', 'Script-Regular', 'Size1-Regular', 'Size2-Regular', 'Size3-Regular',
    'Size4-Regular', 'Typewriter-Regular',
  ];

  it('emits every KaTeX face in three forms except the inlined Size3 woff2', () => {
    const fonts = assets.filter((name) => name.startsWith('KaTeX_'));
    const expected = faces.flatMap((face) => ['woff2', 'woff', 'ttf'].map((form) => `${face}.${form}`))
      .filter((name) => name !== 'Size3-Regular.woff2').sort();
    const seen = fonts.map((name) => name.replace(/^KaTeX_(.+)-[\w-]{8}\.(\w+)$/, '$1.$2')).sort();
    assert.deepEqual(seen, expected);
  });

  it('declares the fonts with block display, from /assets/ or the one data URL', () => {
    const declarations = css.match(/@font-face\{[^}]*\}/g) ?? [];
    assert.equal(declarations.length, faces.length);
    for (const face of declarations) assert.match(face, /font-display:block/);
    const urls = [...css.matchAll(/url\(([^)]*)\)/g)].map((m) => m[1].replace(/^["']|["']$/g, ''));
    const inline = urls.filter((u) => u.startsWith('data:'));
    assert.equal(inline.length, 1);
    assert.match(inline[0], /^data:font\/woff2;base64,/);
    assert.match(css, /font-family:KaTeX_Size3[^}]*url\(data:font\/woff2/);
    for (const url of urls.filter((u) => !u.startsWith('data:'))) {
      assert.match(url, /^\/assets\/KaTeX_/);
      assert.ok(assets.includes(url.slice('/assets/'.length)), `${url} is not in the build`);
    }
  });

  it('puts KaTeX rules before the page rules', () => {
    assert.ok(css.indexOf('.katex') < css.indexOf('--bg:'));
  });
});
