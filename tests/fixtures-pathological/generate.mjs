// Pathological Markdown documents, written at test time: some are megabytes,
// too big to keep in the repository. The output is deterministic, so a slow
// case can be reproduced byte for byte.
import { mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

// A repeatable pseudo-random sequence (mulberry32), for varied but fixed text.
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

const words = ['alpha', 'beta', 'gamma', 'delta', 'sum', 'x', 'y', 'value', 'index', 'total'];

function codeLines(bytes) {
  const next = sequence(7);
  const lines = [];
  let size = 0;
  for (let i = 0; size < bytes; i += 1) {
    const a = words[Math.floor(next() * words.length)];
    const b = words[Math.floor(next() * words.length)];
    const line = `  const ${a}${i} = ${b}(${i}, "text ${i}") + ${Math.floor(next() * 1000)}; // note ${i}`;
    lines.push(line);
    size += line.length + 1;
  }
  return lines.join('\n');
}

function table(rows) {
  const out = ['| # | name | value | note |', '|---|:-----|------:|:----:|'];
  for (let i = 0; i < rows; i += 1) out.push(`| ${i} | row *${i}* | ${(i * 37) % 1000} | \`c${i}\` |`);
  return out.join('\n');
}

function formulas(count) {
  const out = [];
  for (let i = 0; i < count; i += 1) {
    if (i % 3 === 2) out.push(`$$\n\\sum_{k=0}^{${i}} \\frac{k^2}{${i} + 1} = \\int_0^1 x^{${i % 7}}\\,dx\n$$`);
    else out.push(`Formula ${i}: $x_{${i}}^{2} + \\sqrt{a_${i % 10}} \\leq \\frac{${i}}{b}$ and $\\alpha_{${i}}$.`);
  }
  return out.join('\n\n');
}

// A macro whose body is long, expanded as often as KaTeX's expansion limit
// allows (1 + 9 + 90 + 900 = 1000 expansions): a small file asking for a
// very large formula.
function amplifiedMacro() {
  const body = 'x'.repeat(2000);
  return [
    `$$\\def\\a{${body}}\\def\\b{${'\\a'.repeat(10)}}\\def\\c{${'\\b'.repeat(10)}}\\def\\d{${'\\c'.repeat(9)}}\\d$$`,
    '',
    'After the amplified macro.',
  ].join('\n');
}

// Name → [description, contents]. Order is the order the test runs them in.
export const pathologicalCases = [
  ['quotes-5000', '5 000 nested block quotes', () => `${'>'.repeat(5000)} deep quote\n\nAfter the quotes.\n`],
  ['quotes-5000-lines', '5 000 nested quotes, one level added per line',
    () => `${Array.from({ length: 5000 }, (_, i) => `${'>'.repeat(i + 1)} level ${i + 1}`).join('\n')}\n`],
  ['lists-5000', '5 000 nested bullet lists', () => `${'- '.repeat(5000)}deep item\n\nAfter the lists.\n`],
  ['ordered-lists-5000', '5 000 nested ordered lists', () => `${'1. '.repeat(5000)}deep item\n`],
  ['mixed-nesting-5000', '5 000 levels of alternating quotes and lists', () => `${'> - '.repeat(2500)}deep\n`],
  ['emphasis-50000', '50 000 "*" around a word', () => `${'*'.repeat(50000)}word${'*'.repeat(50000)}\n`],
  ['emphasis-open-50000', '50 000 openers, none closed', () => `${'*a '.repeat(50000)}\n`],
  ['emphasis-mixed-50000', '50 000 alternating "*" and "_" delimiters', () => `${'*_'.repeat(25000)}x${'_*'.repeat(25000)}\n`],
  ['brackets-100000', '100 000 unmatched "["', () => `${'['.repeat(100000)}a\n`],
  ['link-openers-100000', '100 000 unfinished links', () => `${'[a]('.repeat(100000)}\n`],
  ['image-openers-50000', '50 000 unfinished pictures', () => `${'![a'.repeat(50000)}\n`],
  ['backticks-100000', '100 000 unmatched "`" in one run', () => `text ${'`'.repeat(100000)}a\n`],
  ['backtick-runs', 'backtick runs of every length 1…400, none closed', () => {
    const parts = [];
    for (let n = 1; n <= 400; n += 1) parts.push(`${'`'.repeat(n)}a`);
    return `${parts.join(' ')}\n`;
  }],
  ['backticks-spaced-100000', '100 000 "`" separated by text, none matching', () => `${'a ``` b `` '.repeat(20000)}\n`],
  ['table-50000', 'a table of 50 000 rows', () => `${table(50000)}\n`],
  ['formulas-3000', '3 000 formulas', () => `${formulas(3000)}\n`],
  ['macro-recursion', 'macros that expand without end', () => [
    '$\\def\\a{\\a\\a}\\a$',
    '$\\newcommand{\\b}{\\b\\b}\\b$',
    '$\\renewcommand{\\frac}{\\frac\\frac}\\frac$',
    '$$\\gdef\\c#1{\\c{#1#1}}\\c{x}$$',
    '$$\\def\\d{\\d x}\\edef\\e{\\d}$$',
    '$\\newcommand{\\f}[1]{\\f{#1}\\f{#1}}\\f{y}$',
    '',
    'After the macros.',
    '',
  ].join('\n\n')],
  ['macro-amplified', 'a 2 kB macro expanded a thousand times', () => `${amplifiedMacro()}\n`],
  ['headings-empty-20000', '"#" alone on 20 000 lines: 20 000 empty headings', () => '#\n'.repeat(20000)],
  ['headings-same-12000', '12 000 headings of the same text', () => '## Same title\n\n'.repeat(12000)],
  ['math-after-long-tag', 'dollar signs after an inline tag of 64 000 letters',
    () => `text <${'a'.repeat(64000)}/>${'$x$ '.repeat(2000)}\n\nand <${'b'.repeat(64000)} c>$y$\n`],
  ['tags-unfinished-120k', '120 kB of inline tags never closed', () => `${'<span>x <em>y '.repeat(8000)}\n\n${'<div>\n\nz\n\n'.repeat(1000)}`],
  ['tags-unclosed-blocks', '2 000 raw blocks each leaving a <details> open, with comments between',
    () => Array.from({ length: 2000 }, (_, i) => `<details>\n<!-- </details> ${i} -->\n\nPart ${i}\n`).join('\n')],
  ['code-10mb-plain', 'a 10 MB fenced code block', () => `\`\`\`\n${codeLines(10 * 1024 * 1024)}\n\`\`\`\n`],
  ['code-10mb-js', 'a 10 MB fenced code block marked as JavaScript',
    () => `\`\`\`javascript\n${codeLines(10 * 1024 * 1024)}\n\`\`\`\n`],
];

// Writes every case (or the named ones) into a new temporary folder; returns
// { dir, files: [{ name, description, path, bytes }] }.
export function writePathologicalFiles(names = null) {
  const dir = mkdtempSync(join(tmpdir(), 'quillmere-pathological-'));
  const files = [];
  for (const [name, description, make] of pathologicalCases) {
    if (names && !names.includes(name)) continue;
    const text = make();
    const path = join(dir, `${name}.md`);
    writeFileSync(path, text);
    files.push({ name, description, path, bytes: Buffer.byteLength(text) });
  }
  return { dir, files };
}
