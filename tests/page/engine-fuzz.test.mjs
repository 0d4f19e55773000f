// The render engine against the whole-document pipeline: random Markdown from
// a seeded generator and the hostile corpora, rendered block by block (raw
// HTML joined where it is left open, markup without raw HTML not sanitized),
// must give the tree that sanitizing the whole document's HTML at once gives.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { after, before, test } from 'node:test';
import { launchBrowser, openViewer, renderMarkdown } from './harness.mjs';
import { markdown } from '../../page/src/markdown.js';
import { partsFor } from '../../page/src/workerParts.js';

const require = createRequire(new URL('../../page/package.json', import.meta.url));
const purifyScript = require.resolve('dompurify/dist/purify.min.js');

// A repeatable pseudo-random sequence (mulberry32).
function sequence(seed) {
  let state = seed >>> 0;
  return () => {
    state = (state + 0x6d2b79f5) >>> 0;
    let t = state;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

const gif = 'data:image/gif;base64,R0lGODlhAQABAIAAAAAAAP///yH5BAEAAAAALAAAAAABAAEAAAIBRAA7';
const inline = [
  'plain words', '*em*', '**strong**', '~~gone~~', '`code <b>`', 'a & b < c', '\\*escaped\\*',
  '[link](https://example.org "Title")', '[rel](other.md#part)', '[odd](foo:bar)', '[bad](javascript:alert(1))',
  '[spaced]( https://example.org " padded ")', '[title](u "x-->y")', '<https://example.org/a?b=c>', '<foo:bar>',
  '<me@example.org>', 'www.example.org', '![pic](pic.png)', `![data](${gif})`, '![ spaced alt ](pic.png)', '![&amp;](pic.png)',
  '$x^2$', '$\\frac{a}{b}$', '$ x$', '$\\color{red} y$', '$\\sqrt[3]{x}$', '$\\undefined$', '$a]>b$', '$\\text{a < b}$',
  '$\\overbrace{a+b}^{c}$', '$\\cancel{x}$', '$\\boxed{1}$', '$\\not= \\neq$', '$$inline display$$', '[^n1]', '^[inline note]',
  '<b>bold', '</b>', '<span class="x">', '</span>', '<i>it</i>', '<!-- note -->', '<img src="raw.png" onerror="x()">',
  '<a href="#top">top</a>', '<kbd>k</kbd>', '<br>', '<del>', 'text $5 and $6', 'H~2~O', '&copy; &#x3C;',
];
const blocks = [
  (pick) => `# ${pick(inline)}`, (pick) => `## ${pick(inline)} ${pick(inline)}`, () => '#', () => '### Same',
  (pick) => `${pick(inline)} ${pick(inline)} ${pick(inline)}`, (pick) => `${pick(inline)}\n${pick(inline)}`,
  (pick) => `- ${pick(inline)}\n- [x] ${pick(inline)}\n  - [ ] ${pick(inline)}`, (pick) => `3. ${pick(inline)}\n4. ${pick(inline)}`,
  (pick) => `> ${pick(inline)}\n> > ${pick(inline)}`, (pick) => `| a | b |\n|:--|--:|\n| ${pick(inline)} | ${pick(inline)} |\n| x | y |`,
  () => '```js\nconst a = "<b>" && b;\n```', () => '```unknown-lang x\n<div>\n```', () => '```-->\ncode\n```', () => '    indented <code>',
  () => '$$\n\\begin{aligned} a &= b \\tag{1} \\\\ c &= d \\end{aligned}\n$$', () => '$$\n\\begin{pmatrix} 1 & 2 \\\\ 3 & 4 \\end{pmatrix}\n$$',
  () => '$$\\int_0^1 x\\,dx$$', () => '$$\n\\bad{\n$$', () => '---', () => '[^n1]: The note.', () => '[ref]: https://example.org/ref "Ref"',
  () => 'See [ref] and [^n1].', () => '<div class="box">', () => '</div>', () => '<details>\n<summary>More</summary>', () => '</details>',
  () => '<!-- <details> -->', () => '<table><tr><td>', () => '</td></tr></table>', () => '<p>raw paragraph', () => '<style>p { color: red }</style>',
  () => '<custom-box/>', () => '<section id="title">', () => '</section>', () => '<h2 id="keep">Raw heading</h2>', () => '<textarea>',
  () => '</textarea>', () => '<pre>\nraw pre', () => '</pre>', () => '<math><mi>x</mi></math>', () => '<svg><circle r="3"/></svg>',
];

function randomDocument(seed) {
  const next = sequence(seed);
  const pick = (list) => list[Math.floor(next() * list.length)];
  const count = 3 + Math.floor(next() * 22);
  return Array.from({ length: count }, () => pick(blocks)(pick)).join('\n\n') + '\n';
}

let browser;
let viewer;
before(async () => {
  browser = await launchBrowser();
  // No policy, so that the test can load its own sanitizer beside the page.
  viewer = await openViewer(browser, { policy: null, files: { 'pic.png': 'not a picture' } });
  await viewer.page.addScriptTag({ path: purifyScript });
  // The page's own filter of inline styles, as the page's sanitizer runs it.
  const filter = readFileSync(new URL('../../page/src/styleFilter.js', import.meta.url), 'utf8').replace(/^export /gm, '');
  await viewer.page.addScriptTag({ content: `(() => { ${filter}\nwindow.DOMPurify.addHook('uponSanitizeAttribute', styleAttributeHook); })();` });
  // Pictures stay pending, so no fallback replaces one while trees are compared.
  viewer.host.assetDelay = 60_000;
});
after(async () => {
  await viewer?.close();
  await browser?.close();
});

// The engine's tree and the whole document's, both without what the passes
// after the sanitizer add (generated heading ids, pictures pointed at the
// asset origin or replaced after a failed load, diagrams drawn).
async function compare(text, name) {
  const { page } = viewer;
  await renderMarkdown(page, text, name, { timeout: 30_000 });
  await page.waitForFunction(() => !document.documentElement.hasAttribute('aria-busy'), null, { timeout: 30_000 });
  // With the parts the worker loads for this text (front matter, emoji).
  const html = markdown.render(text, await partsFor(text));
  return page.evaluate((whole) => {
    const normalize = (root) => {
      for (const heading of root.querySelectorAll('h1, h2, h3, h4, h5, h6')) heading.removeAttribute('id');
      // A diagram drawn meanwhile counts as the source block it came from.
      for (const drawn of root.querySelectorAll('.mermaid-diagram, .mermaid-error')) {
        const source = document.createElement('pre');
        source.className = 'mermaid-source';
        source.innerHTML = '<code class="language-mermaid"></code>';
        source.firstChild.textContent = `${drawn.getAttribute('data-mermaid-source')}\n`;
        drawn.replaceWith(source);
      }
      // A picture that failed to load has become its fallback by now; in
      // the corpora that is every picture, so all of them count as one.
      for (const image of root.querySelectorAll('img, span.img-fallback')) image.replaceWith(document.createElement('img'));
      const box = document.createElement('div');
      box.append(root);
      return box.innerHTML;
    };
    const expected = window.DOMPurify.sanitize(whole, {
      RETURN_DOM_FRAGMENT: true, ADD_TAGS: ['semantics', 'annotation'], FORBID_TAGS: ['style', 'form'], FORBID_ATTR: ['data-path'],
    });
    const fragment = document.createDocumentFragment();
    for (const node of window.__documentRoot().childNodes) fragment.append(node.cloneNode(true));
    return { engine: normalize(fragment), whole: normalize(expected) };
  }, html);
}

test('random Markdown renders block by block to the tree of the whole document', async () => {
  for (let seed = 1; seed <= 150; seed += 1) {
    const text = randomDocument(seed);
    const { engine, whole } = await compare(text, `fuzz-${seed}.md`).catch((error) => { throw new Error(`seed ${seed}: ${error.message}`); });
    assert.equal(engine, whole, `seed ${seed}:\n${text}`);
  }
});

test('front matter, alerts and shortcodes render block by block to the tree of the whole document', async () => {
  // [what, Markdown]
  const cases = [
    ['front matter with markup and odd values',
      '---\ntitle: "<b>x</b> --> ]]> </style>"\nlist: [" a ", "javascript:alert(1)"]\nmap:\n  k: "&amp; &lt;"\n---\n# After\n'],
    ['invalid front matter', '---\na: [\n<img src=x onerror=alert(1)>\n---\ntext\n'],
    ['alerts around raw HTML', '> [!NOTE]\n> <div>open\n\n> [!TIP]\n> </div> :tada: <b>x\n\nend</b>\n'],
  ];
  for (const [what, text] of cases) {
    const { engine, whole } = await compare(text, 'constructs.md');
    assert.equal(engine, whole, what);
  }
});

test('the hostile corpora render block by block to the tree of the whole document', async () => {
  for (const file of ['../fixtures-hostile/xss-corpus.md', './fixtures/render/hostile.md']) {
    const text = readFileSync(new URL(file, import.meta.url), 'utf8');
    const { engine, whole } = await compare(text, 'hostile.md');
    assert.equal(engine, whole, file);
  }
});
