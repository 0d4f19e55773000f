// The worker's cutting of a parsed document into blocks that are sanitized
// and placed one after another.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { test } from 'node:test';
import { documentBlocks, topLevelRanges } from '../../page/src/documentBlocks.js';
import * as markdownModule from '../../page/src/markdown.js';

const { markdown } = markdownModule;

function blocksOf(text) {
  const env = {};
  const tokens = markdown.parse(text, env);
  const render = (list) => markdown.renderer.render(list, markdown.options, env);
  return { blocks: [...documentBlocks(tokens, render)], whole: markdown.render(text, {}), tokens };
}

test('blocks render as the whole document does, with references, notes and math across blocks', () => {
  const tour = readFileSync(new URL('../../samples/tour.md', import.meta.url), 'utf8');
  const text = `See[^late] and [the link][later] and $x^2$.\n\n# Title\n\n- a\n  - b\n\n> quote\n\n${tour}\n\n[later]: https://example.org\n\n[^late]: A note defined after its use.\n`;
  const { blocks, whole, tokens } = blocksOf(text);
  assert.equal(blocks.map((block) => block.html).join(''), whole);
  assert.match(blocks[0].html, /href="https:\/\/example.org"/);
  assert.match(blocks[0].html, /href="#fn1"/);
  assert.match(blocks.at(-1).html, /footnote-item/);
  assert.deepEqual(topLevelRanges([]), []);
  // Source lines follow the blocks in order; the notes come from wherever
  // they are defined.
  assert.deepEqual(blocks[0].lines, [0, 1]);
  assert.deepEqual(blocks[1].lines, [2, 3]);
  const lines = blocks.slice(0, -1).map((block) => block.lines).filter(Boolean);
  for (let i = 1; i < lines.length; i += 1) assert.ok(lines[i][0] >= lines[i - 1][1], JSON.stringify(lines.slice(i - 1, i + 1)));
  assert.ok(tokens.length > blocks.length);
});

test('raw HTML left open joins the blocks after it until a real HTML parser finds it settled', () => {
  // Each case: text after a first paragraph, then the blocks it must give
  // after that paragraph, as the start of their HTML.
  const cases = [
    ['<div>\n\nraw\n\n</div>\n\nafter\n', ['<div>', '<p>after']],
    ['<div class="a">\n<section>\n\ninside\n\n</section>\n</div>\n\nafter\n', ['<div class="a">', '<p>after']],
    ['<div></div>\n\nafter\n', ['<div></div>', '<p>after']],
    ['</div>\n\nafter\n', ['</div>', '<p>after']],
    ['<hr>\n<br/>\n<img src="x">\n\nafter\n', ['<hr>', '<p>after']],
    // A comment holds no tags, whatever it looks like.
    ['<!-- <details> -->\n\nafter\n', ['<!--', '<p>after']],
    ['<details>\n<!-- </details> -->\n\ninside\n\n</details>\n\nafter\n', ['<details>', '<p>after']],
    // A ">" inside an attribute value does not end the tag.
    ['<div title="a > b">\n\ninside\n\n</div>\n\nafter\n', ['<div title', '<p>after']],
    // HTML ignores "/>" on an element that is not void: it stays open.
    ['<custom-box/>\n\ninside\n\n</custom-box>\n\nafter\n', ['<custom-box/>', '<p>after']],
    // Formatting is reopened in the next paragraph until it is closed.
    ['Start <b>bold\n\nmore\n\nend</b>\n\nafter\n', ['<p>Start <b>', '<p>after']],
    ['text <b>bold</b> and <i>it</i>\n\nafter\n', ['<p>text', '<p>after']],
    ['<table><tr><td>\n\n*cell*\n\n</td></tr></table>\n\nafter\n', ['<table>', '<p>after']],
    ['`<div>` in code\n\nafter\n', ['<p><code>', '<p>after']],
    // A span is closed with its paragraph; nothing reopens it.
    ['never closed <span>\n\nafter\n', ['<p>never closed', '<p>after']],
  ];
  for (const [rest, after] of cases) {
    const text = `first\n\n${rest}`;
    const starts = ['<p>first', ...after];
    const { blocks, whole } = blocksOf(text);
    assert.equal(blocks.map((block) => block.html).join(''), whole, text);
    assert.deepEqual(blocks.map((block) => block.html.slice(0, starts[blocks.indexOf(block)]?.length ?? 0)), starts, text);
    assert.deepEqual(blocks.map((block) => block.raw), starts.map((_, i) => blocks[i].raw), text);
  }
  // At the start of the document, a comment or a head element leaves the
  // parser before the body until content comes.
  for (const text of ['<!-- note -->\n\nafter\n\n<b>x</b>\n', '<style>p{}</style>\n\nafter\n\n<b>x</b>\n']) {
    assert.deepEqual(blocksOf(text).blocks.map((block) => block.html.slice(0, 6)), [text.slice(0, 6), '<p><b>'], text);
  }
  // Lines of a joined run cover all its blocks.
  assert.deepEqual(blocksOf('<div>\n\nraw\n\n</div>\n\nafter\n').blocks.map((block) => block.lines), [[0, 5], [6, 7]]);
  assert.deepEqual(blocksOf('plain\n\n<b>x</b>\n').blocks.map((block) => block.raw), [false, true]);
});

test('a long table comes in parts of whole rows, and long code in parts of whole lines', () => {
  const rows = Array.from({ length: 25 }, (_, i) => `| ${i} | *r${i}* | c |`);
  const text = `| a | b | c |\n|---|:-:|--:|\n${rows.join('\n')}\n`;
  const env = {};
  const tokens = markdown.parse(text, env);
  const render = (list) => markdown.renderer.render(list, markdown.options, env);
  const body = (html) => html.match(/<tbody>\n([\s\S]*)<\/tbody>/)[1];
  assert.equal([...documentBlocks(tokens, render, { tableCellsPerPart: 1000 })].length, 1, 'short enough to stay whole');
  const blocks = [...documentBlocks(tokens, render, { tableCellsPerPart: 30 })]; // 10 rows of 3 cells
  assert.deepEqual(blocks.map((block) => block.continues), [undefined, 'table', 'table']);
  assert.match(blocks[0].html, /^<table>\n<thead>/);
  for (const part of blocks.slice(1)) assert.doesNotMatch(part.html, /<thead>/);
  assert.deepEqual(blocks.map((block) => body(block.html).match(/<tr>/g).length), [10, 10, 5]);
  assert.equal(blocks.map((block) => body(block.html)).join(''), body(render(tokens)));

  const { partsOfCode } = markdownModule;
  const line = 'if (a < b && c > "d") { x = 1; }\n';
  for (const code of [`\`\`\`js\n${line.repeat(20000)}\`\`\`\n`, `${`    ${line}`.repeat(20000)}`]) {
    const codeEnv = {};
    const codeTokens = markdown.parse(code, codeEnv);
    const whole = markdown.renderer.render(codeTokens, markdown.options, codeEnv);
    const parts = [...documentBlocks(codeTokens, (list) => markdown.renderer.render(list, markdown.options, codeEnv), { partsOfCode })];
    assert.ok(parts.length > 2);
    assert.deepEqual(parts.slice(1).map((part) => part.continues), parts.slice(1).map(() => 'code'));
    const { open, parts: spans, close } = partsOfCode(whole);
    assert.equal(parts[0].html, open + spans[0] + close);
    assert.equal(open + spans.join('') + close, whole);
  }
});

test('only markup the sanitizer could change goes to it', () => {
  // Each case: a block of Markdown, and whether the sanitizer must see it.
  const cases = [
    ['Plain *text* with `code` and a [link](https://example.org "Title").', false],
    ['- [x] done\n- [ ] open', false],
    ['$x^2$ and $$\\frac{a}{b}$$', false],
    ['$$\n\\sum_k k\n$$', false],
    ['![pic](img/pic.png) ![data](data:image/png;base64,iVBOR)', false],
    ['```js\nconst a = "<b>";\n```', false],
    ['| a | b |\n|---|---|\n| <b>x</b> | y |', true],
    ['text <b>raw</b>', true],
    ['<div>\nraw\n</div>', true],
    ['[odd](foo:bar)', true],
    ['<foo:bar>', true],
    ['[t](https://example.org " padded ")', true],
    ['[t](https://example.org "x-->y")', true],
    ['![ spaced ](pic.png)', true],
    ['![&amp;](pic.png)', true],
    ['```-->\ncode\n```', true],
    // A formula KaTeX refuses shows its source in a title, which is trimmed.
    ['$\\undefined $', true],
    ['$\\sqrt{x} $', false],
  ];
  for (const [text, sanitize] of cases) {
    const { blocks } = blocksOf(`${text}\n`);
    assert.deepEqual(blocks.map((block) => block.sanitize), [sanitize], text);
  }
});
