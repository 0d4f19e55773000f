// The pure rules behind links and inline styles: GitHub-style heading ids for
// tables of contents, and which inline style declarations a document keeps.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { githubSlugs } from '../../page/src/slugs.js';
import { filterStyle } from '../../page/src/styleFilter.js';

describe('GitHub-style heading ids', () => {
  it('follow the rule READMEs were written for', () => {
    const table = [
      [['References & Thanks'], ['references--thanks']],
      [['Hello, World!'], ['hello-world']],
      [['snake_case and kebab-case'], ['snake_case-and-kebab-case']],
      [['Q&A: Part 2'], ['qa-part-2']],
      [['Café au lait', 'Ünïcödé Überschrift'], ['café-au-lait', 'ünïcödé-überschrift']],
      [['🚀 Launch', 'C++ / C#'], ['-launch', 'c--c']],
      [['  padded  '], ['padded']],
      // Repeats are numbered; a number already taken by a heading is skipped.
      [['Intro', 'Intro', 'Intro-1', 'Intro'], ['intro', 'intro-1', 'intro-1-1', 'intro-2']],
      [['Usage', 'Usage', 'Usage'], ['usage', 'usage-1', 'usage-2']],
    ];
    for (const [texts, expected] of table) assert.deepEqual(githubSlugs(texts), expected, JSON.stringify(texts));
  });
});

describe('inline styles', () => {
  it('keep what a document needs to look right and drop what could leave it', () => {
    const table = [
      // Kept as written when every declaration passes.
      ['text-align:left', 'text-align:left'],
      ['color: #333; background-color: rgb(1 2 3); font: italic 1.2em serif', 'color: #333; background-color: rgb(1 2 3); font: italic 1.2em serif'],
      ['margin:0 auto;padding:4px 8px;border:1px solid red;border-radius:4px', 'margin:0 auto;padding:4px 8px;border:1px solid red;border-radius:4px'],
      ['display:flex;gap:8px;justify-content:center;float:right;width:50%', 'display:flex;gap:8px;justify-content:center;float:right;width:50%'],
      ['font-family: "a;b", serif; max-width: calc(100% - 2em)', 'font-family: "a;b", serif; max-width: calc(100% - 2em)'],
      // Leaving the flow, reflections, filters, animations, transforms, masks.
      ['position:fixed;top:0;left:0;width:100%;z-index:9999', 'width:100%'],
      ['position:absolute;inset:0', ''],
      ['position:sticky;top:0;color:red', 'color:red'],
      // Formulas shift their parts inside relatively positioned boxes.
      ['top:-3.063em;margin-right:0.05em', 'top:-3.063em;margin-right:0.05em'],
      ['position:relative;top:-0.5em;text-shadow:0.02em 0.01em 0.04px', 'position:relative;top:-0.5em;text-shadow:0.02em 0.01em 0.04px'],
      ['-webkit-box-reflect:below 0;color:red', 'color:red'],
      ['filter:blur(2px);backdrop-filter:blur(2px);-webkit-filter:blur(1px)', ''],
      ['animation:spin 1s infinite;transition:all 1s;transform:rotate(3deg);translate:10px', ''],
      ['mask:url(#m);-webkit-mask-image:linear-gradient(red, blue);clip-path:circle(10%)', ''],
      // Values that load something, names hidden by escapes, comments, case.
      ['background:url(x.png);background-image:image-set("x.png" 1x);color:red', 'color:red'],
      ['border-image:linear-gradient(red,blue) 30;cursor:url(x.png),auto;list-style:url(x.png)', ''],
      ['posit\\ion:fixed;color:u\\72l(x)', ''],
      ['width:10px/*;position:fixed*/;height:3px', 'width:10px;height:3px'],
      ['POSITION : fixed; Color: red', 'color:red'],
      ['--x: fixed; content: "x"; z-index: 9', ''],
    ];
    for (const [input, expected] of table) assert.equal(filterStyle(input), expected, input);
  });
});
