// The parts of the renderer that the worker loads only for the texts that
// need them, and the emoji rule made for the names a document writes, which
// must read shortcodes exactly as markdown-it-emoji with its whole set does.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { createRequire } from 'node:module';
import { emojiPlugin } from '../../page/src/emoji.js';
import { emojiDefinitions } from '../../page/src/emojiTable.js';
import { markdown } from '../../page/src/markdown.js';
import { partsFor } from '../../page/src/workerParts.js';

// The page's own packages, as its modules find them.
const fromPage = (name) => import(createRequire(new URL('../../page/package.json', import.meta.url)).resolve(name));
const { default: MarkdownIt } = await fromPage('markdown-it');
const { full } = await fromPage('markdown-it-emoji');

const wholeSet = new MarkdownIt({ linkify: true }).use(full, { shortcuts: {} });
const perDocument = new MarkdownIt({ linkify: true }).use(emojiPlugin);
const same = (text) => assert.equal(perDocument.render(text, { emoji: emojiDefinitions }), wholeSet.render(text, {}), text);

test('shortcodes read as the plugin with its whole set reads them', () => {
  // Every name, alone and run together with the next ones.
  const names = Object.keys(emojiDefinitions);
  assert.ok(names.length > 1500);
  for (const name of names) same(`:${name}:`);
  for (let i = 0; i < names.length; i += 40) same(names.slice(i, i + 40).map((name) => `:${name}:`).join(''));

  const cases = [
    ':tada::+1: :-1: :not_an_emoji: :Tada: :TADA:',
    // A closing colon that opens the next code, and codes inside longer runs.
    ':x:smile: ::smile:: :a:smile:b: :smile_cat:cat:',
    // Links, autolinks, code and escapes keep their text.
    'http://example.org/:smile:/ and <http://x.org/:tada:> and [:tada:](u) `:tada:` \\:tada:',
    '# :tada: heading\n\n- :+1: item\n\n> :sparkles: quote\n\n| :x: |\n|---|\n| :o: |\n',
  ];
  for (const text of cases) same(text);

  // A pseudo-random mix of names, colons and other text.
  const pieces = [':', ':', 'smile', 'x', '+1', '-1', 'tada', ' ', 'a', '-', '_', 'e-mail', '100', 'http://e.org/', '`', '*', '\n'];
  let seed = 7;
  const next = () => { seed = (seed * 1103515245 + 12345) % 2147483648; return seed / 2147483648; };
  for (let round = 0; round < 3000; round += 1) {
    let text = '';
    for (let count = 1 + Math.floor(next() * 16); count > 0; count -= 1) text += pieces[Math.floor(next() * pieces.length)];
    same(text);
  }
});

test('the worker loads the YAML reader and the emoji table only for texts that use them', async () => {
  // [text, reader loaded, table loaded]
  const cases = [
    ['# Plain\n\nNo colons, no front matter.\n', false, false],
    ['Time 10:30, a URL http://x.org and a list: a, b.\n', false, false],
    ['---\ntitle: T\n---\n', true, false],
    ['Text\n\n---\n\nafter a rule :tada:\n', false, true],
    ['--- \n:+1:\n', true, true],
  ];
  for (const [text, reader, table] of cases) {
    const parts = await partsFor(text);
    assert.equal(typeof parts.readFrontMatter === 'function', reader, text);
    assert.equal(parts.emoji !== null, table, text);
  }
});

test('without its part, front matter is an ordinary rule and text, and shortcodes stay as written', async () => {
  const text = '---\ntitle: Hello\n---\n\n:tada:\n';
  const env = {};
  assert.doesNotMatch(markdown.render(text, env), /front-matter|🎉/);
  assert.equal(env.title, undefined);
  const withParts = await partsFor(text);
  const html = markdown.render(text, withParts);
  assert.match(html, /<table class="front-matter">[\s\S]*<p>🎉<\/p>/);
  assert.equal(withParts.title, 'Hello');
});
