// The cutting of a parsed document into pieces that render one after another.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import MarkdownIt from '../../page/node_modules/markdown-it/index.mjs';
import { openRawElements, tableParts, topLevelBlocks } from '../../page/src/blocks.js';

const markdown = new MarkdownIt('default', { html: true });
const parse = (text) => markdown.parse(text, {});
const render = (tokens) => markdown.renderer.render(tokens, markdown.options, {});

test('top-level blocks cover the tokens in order and each renders on its own as in the whole', () => {
  const text = '# Title\n\n- a\n  - b\n\n> quote\n> > deeper\n\n| x | y |\n|---|---|\n| 1 | 2 |\n\n```js\ncode\n```\n\n<div>\n\nraw\n\n</div>\n\ntext[^1]\n\n[^1]: note\n';
  const tokens = parse(text);
  const blocks = topLevelBlocks(tokens);
  assert.deepEqual(blocks.flat().filter((_, i) => i % 2 === 0), [0, ...blocks.slice(0, -1).map(([, end]) => end)]);
  assert.equal(blocks.at(-1)[1], tokens.length);
  assert.equal(blocks.map(([start, end]) => render(tokens.slice(start, end))).join(''), render(tokens));
  assert.deepEqual(topLevelBlocks([]), []);
});

test('raw HTML left open holds the blocks after it together', () => {
  const cases = [
    ['<div>\n', 1],
    ['<div class="a">\n<section>\n', 2],
    ['<div></div>\n', 0],
    ['</div>\n', 0],
    ['<p>\n', 0],
    ['<hr>\n<br/>\n<img src="x">\n', 0],
    ['<custom-box/>\n', 0],
    ['text <b>bold\n', 1],
    ['text <b>bold</b> and <i>it</i>\n', 0],
    ['`<div>` in code\n', 0],
  ];
  for (const [text, open] of cases) {
    const tokens = parse(text);
    const all = [0, tokens.length];
    assert.equal(openRawElements(tokens, all), open, text);
  }
  // A balance carried over from earlier blocks is closed by a later one.
  const closing = parse('</div>\n');
  assert.equal(openRawElements(closing, [0, closing.length], 2), 1);
});

test('a long table is cut into whole rows that render the same table', () => {
  const rows = Array.from({ length: 25 }, (_, i) => `| ${i} | *r${i}* | c |`);
  const tokens = parse(`| a | b | c |\n|---|:-:|--:|\n${rows.join('\n')}\n`);
  const block = topLevelBlocks(tokens)[0];
  assert.equal(tableParts(tokens, block, 1000), null, 'short enough to stay whole');

  const { head, parts } = tableParts(tokens, block, 30); // 10 rows of 3 cells
  assert.equal(parts.length, 2);
  const headHtml = render(head);
  assert.match(headHtml, /^<table>\n<thead>/);
  const bodies = [headHtml, ...parts.map(render)].map((html) => html.match(/<tbody>\n([\s\S]*)<\/tbody>/)[1]);
  assert.deepEqual(bodies.map((body) => body.match(/<tr>/g).length), [10, 10, 5]);
  assert.equal(bodies.join(''), render(tokens).match(/<tbody>\n([\s\S]*)<\/tbody>/)[1]);
  for (const part of parts) assert.doesNotMatch(render(part), /<thead>/);

  const paragraph = parse('just text\n');
  assert.equal(tableParts(paragraph, [0, paragraph.length], 1), null);
  const headOnly = parse('| a |\n|---|\n');
  assert.equal(tableParts(headOnly, [0, headOnly.length], 1), null);
});

test('parsing in slices gives the tokens of a parse in one go, with a break after each inline piece', async () => {
  const { markdown, parseInSlices } = await import('../../page/src/markdown.js');
  const { readFileSync } = await import('node:fs');
  const text = `${readFileSync(new URL('../../samples/tour.md', import.meta.url), 'utf8')}\n\nSee[^a] and $x^2$ and [x]: done.\n\n[^a]: A note with *emphasis*.\n`;
  let breaks = 0;
  const sliced = await parseInSlices(text, {}, async () => { breaks += 1; });
  const whole = markdown.parse(text, {});
  assert.deepEqual(JSON.parse(JSON.stringify(sliced)), JSON.parse(JSON.stringify(whole)));
  const inlinePieces = whole.filter((token) => token.type === 'inline').length;
  assert.ok(inlinePieces > 10);
  assert.equal(breaks, inlinePieces);
});
