// Plain-text export, end to end: Markdown is rendered by the page, saved as
// .txt through the Save as menu, and the written file is compared.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { imagesSettled, launchBrowser, openViewer, renderMarkdown } from './harness.mjs';
import { png, saveAs } from './fixtures/export/saving.mjs';

let browser;
let viewer;
let saves = 0;

before(async () => {
  browser = await launchBrowser();
  viewer = await openViewer(browser, { files: { 'pic.png': png(4, 3) } });
}, { timeout: 60_000 });

after(async () => {
  await viewer?.close();
  await browser?.close();
});

async function bytesOf(markdown) {
  await renderMarkdown(viewer.page, markdown);
  await imagesSettled(viewer.page);
  saves += 1;
  const { toast, bytes } = await saveAs(viewer, 'txt', `out-${saves}.txt`);
  assert.equal(toast, `Saved out-${saves}.txt`);
  return bytes;
}

const textOf = async (markdown) => (await bytesOf(markdown)).toString('utf8');

const dashes = '-'.repeat(40);

// [what, Markdown, text written]
const cases = [
  ['headings underline by UTF-16 length and lower ones stand alone',
    '# Intro\n\n## Sub heading ✓\n\n### Third\n\n###### Six\n',
    'Intro\n=====\n\nSub heading ✓\n-------------\n\nThird\n\nSix\n'],
  // Written as escapes, so that no editor or tool can quietly drop them.
  ['an astral character counts two units in an underline and in table padding',
    '# a\u{1F600}\n\n| \u{1D54F} | b |\n|---|---|\n| \u{1F600}\u{1F600} | c |\n',
    'a\u{1F600}\n===\n\n\u{1D54F}   | b\n-----|----\n\u{1F600}\u{1F600} | c\n'],
  ['hard breaks split lines; a double break inside a quote is a bare ">"',
    '> a  \n> b\n>\n> c<br><br>d\n',
    '> a\n> b\n\n> c\n>\n> d\n'],
  ['headings keep their underline inside quotes and list items',
    '> # Quoted\n\n- ## Item head\n  text\n',
    '> Quoted\n> ======\n\n- Item head\n  ---------\n  text\n'],
  ['code keeps its own indentation; blank lines are empty and collapse to one',
    'Code:\n\n```js\nlet a = 1;\n\n  indented();\n\n\n\nend\n```\n',
    'Code:\n\n    let a = 1;\n\n      indented();\n\n    end\n'],
  ['code in a list item keeps its blank lines; the item\'s blocks still join',
    '- item\n\n  ```\n  one\n\n  two\n  ```\n\n  after\n- next\n\n  > quoted\n  >\n  > more\n',
    '- item\n      one\n\n      two\n  after\n- next\n  > quoted\n  > more\n'],
  ['code that opens or closes with blank lines in a list item adds no gap',
    '1. ```\n\n   x\n\n   ```\n2. y\n',
    '1.     x\n2. y\n'],
  ['blank code lines inside a quote carry no ">"',
    '> ```\n> x\n>\n> y\n> ```\n',
    '>     x\n\n>     y\n'],
  ['a document that opens with code loses only its first indentation',
    '    first\n      second\n',
    'first\n      second\n'],
  ['links show their address once, and only when it leads outside',
    '<https://example.com> and <me@example.org> and [site](https://example.com/a) and '
      + '[local](other.md) and [top](#intro) and www.example.com\n',
    'https://example.com and me@example.org and site (https://example.com/a) and local and top '
      + 'and www.example.com (http://www.example.com)\n'],
  ['pictures and their fallbacks are named by alt text, file name or "image"',
    '![Alt text](pic.png) ![](missing.png) ![](https://example.com/r.png) '
      + '![remote alt](https://example.com/x.png) ![](pic.png)\n',
    '[Image: Alt text] [Image: missing.png] [Image: r.png] [Image: remote alt] [Image: image]\n'],
  ['inline math in dollars; display math indented, later lines as written',
    'Inline $x^2$ here.\n\n$$\n\\frac{a}{b}\n$$\n\nand\n\n$$\na = 1\\\\\nb = 2\n$$\n',
    'Inline $x^2$ here.\n\n    \\frac{a}{b}\n\nand\n\n    a = 1\\\\\nb = 2\n'],
  ['task items show their boxes',
    '- [x] done\n- [ ] open\n',
    '- [x] done\n- [ ] open\n'],
  ['an ordered list from 3 past 10 widens its continuation indent',
    '3. three\\\n   cont\n4. four\n5. five\n6. six\n7. seven\n8. eight\n9. nine\n10. ten\\\n    cont\n',
    '3. three\n   cont\n4. four\n5. five\n6. six\n7. seven\n8. eight\n9. nine\n10. ten\n    cont\n'],
  ['a start that is not an integer counts from 1; a signed one is read',
    '<ol start="x"><li>a</li></ol>\n\n<ol start=" -2z"><li>b</li><li>c</li></ol>\n',
    '1. a\n\n-2. b\n-1. c\n'],
  ['nested lists indent by the parent marker; a loose item has no blank lines',
    '- a\n  - b\n    1. c\n- d\n\n  para\n',
    '- a\n  - b\n    1. c\n- d\n  para\n'],
  ['tight and loose lists read the same', '- one\n- two\n', '- one\n- two\n'],
  ['loose and tight lists read the same', '- one\n\n- two\n', '- one\n- two\n'],
  ['a table pads columns to at least three and rules its head',
    '| a | bb |\n|---|---|\n| 1 | 2 |\n',
    'a   | bb\n----|----\n1   | 2\n'],
  ['a table without head has no rule; a short row ends early',
    '<table><tr><td>x</td><td>long cell</td></tr><tr><td>yy</td></tr></table>\n',
    'x   | long cell\nyy  |\n'],
  ['a table without rows gives nothing; a break in a cell splits its line',
    'before\n\n<table></table>\n\nafter\n\n| h |\n|:-:|\n| a<br>b |\n',
    'before\n\nafter\n\nh\n---\na\nb\n'],
  ['footnotes keep their captions; the notes follow a rule, without back marks',
    'Text[^n] and again[^n].\n\n[^n]: The note.\n',
    `Text[1] and again[1:1].\n\n${dashes}\n\n1. The note.\n`],
  ['definition terms, summaries and closed details are plain paragraphs',
    '<dl>\n<dt>Term</dt>\n<dd>Definition</dd>\n</dl>\n\n<details>\n<summary>More</summary>\n\nHidden text.\n\n</details>\n',
    'Term\n\nDefinition\n\nMore\n\nHidden text.\n'],
  // The text is the document's own, hidden or not, as with a closed DETAILS.
  ['text the document hides with styles is still written',
    'a <span style="display:none">hidden</span> <span style="font-size:0">tiny</span> b\n',
    'a hidden tiny b\n'],
  ['white space collapses, no-break spaces included',
    'a \u00a0\u00a0 b\tc\n', 'a b c\n'],
];

describe('plain-text export', { timeout: 180_000 }, () => {
  for (const [what, markdown, expected] of cases) {
    test(what, async () => {
      assert.equal(await textOf(markdown), expected);
    });
  }

  test('an empty document is one line feed, written as UTF-8 without a byte-order mark', async () => {
    assert.equal(await textOf(''), '\n');
    assert.deepEqual(await bytesOf('é ✓ 😀\n'), Buffer.from('é ✓ 😀\n', 'utf8'));
  });

  test('a formula that fails to typeset reads as the error the page shows', async () => {
    const written = await textOf('Bad $\\foo$ end.\n');
    const shown = await viewer.page.$eval('#content .katex-error', (el) => el.textContent);
    assert.match(shown, /^ParseError: KaTeX parse error: /);
    assert.equal(written, `Bad ${shown} end.\n`);
  });
});
