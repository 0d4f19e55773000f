// Diagrams: fenced mermaid blocks drawn in the page by a module loaded only
// for documents that hold one, sanitized, in the page's theme, and carried
// into the exports (the source as text, a picture in Word).
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { existsSync } from 'node:fs';
import { mkdtemp, readFile, rm, writeFile } from 'node:fs/promises';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { launchBrowser, openViewer, renderMarkdown } from './harness.mjs';
import { saveAs } from './fixtures/export/saving.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const { unzipSync, strFromU8 } = createRequire(path.join(here, '../../page/package.json'))('fflate');

const flowchart = 'flowchart LR\n  A[Start] --> B{Ready?}\n  B -->|yes| C[Done]';
const sequence = 'sequenceDiagram\n  Alice->>Bob: Hello Bob\n  Bob-->>Alice: Hi Alice';
const broken = 'flowchart LR\n  A -->';
const fence = (source, language = 'mermaid') => `\`\`\`${language}\n${source}\n\`\`\`\n`;

// Every diagram of the document drawn or failed: no source block left.
async function drawn(page) {
  await page.waitForFunction(() => {
    const root = window.__documentRoot();
    return root.querySelector('pre.mermaid-source') === null;
  }, null, { timeout: 30_000 });
  return page.evaluate(() => Array.from(
    window.__documentRoot().querySelectorAll('.mermaid-diagram, .mermaid-error'),
    (element) => ({
      kind: element.className,
      text: element.classList.contains('mermaid-error') ? element.textContent : element.querySelector('svg').textContent,
      source: element.getAttribute('data-mermaid-source'),
      theme: element.getAttribute('data-drawn-theme'),
    }),
  ));
}

const diagramRequests = (host) => host.requests.filter((url) => /\/assets\/diagram-[^/]*\.js$/.test(new URL(url).pathname));

let browser;
before(async () => { browser = await launchBrowser(); }, { timeout: 60_000 });
after(async () => { await browser?.close(); });

describe('drawing', () => {
  let viewer;
  before(async () => { viewer = await openViewer(browser); }, { timeout: 60_000 });
  after(async () => { await viewer?.close(); });

  // [what, Markdown, the diagrams drawn: kind and text that must show]
  const cases = [
    ['a flowchart draws its node and edge labels', fence(flowchart),
      [{ kind: 'mermaid-diagram', shows: ['Start', 'Ready?', 'yes', 'Done'] }]],
    ['a sequence diagram draws its actors and messages', fence(sequence),
      [{ kind: 'mermaid-diagram', shows: ['Alice', 'Bob', 'Hello Bob', 'Hi Alice'] }]],
    ['a diagram that fails shows the parser\'s message in place; the next still draws',
      fence(broken) + '\nBetween.\n\n' + fence(flowchart),
      [{ kind: 'mermaid-error', shows: ['Parse error on line'] }, { kind: 'mermaid-diagram', shows: ['Start'] }]],
    ['the language is read case-blind and with words after it', fence(sequence, 'Mermaid title'),
      [{ kind: 'mermaid-diagram', shows: ['Alice'] }]],
    ['a diagram inside a list item and a quote draws there', `- item\n\n  ${fence(flowchart).replaceAll('\n', '\n  ')}\n> ${fence(sequence).trim().replaceAll('\n', '\n> ')}\n`,
      [{ kind: 'mermaid-diagram', shows: ['Start'] }, { kind: 'mermaid-diagram', shows: ['Alice'] }]],
    ['an empty block fails in place instead of vanishing', fence(''),
      [{ kind: 'mermaid-error', shows: [] }]],
  ];
  for (const [what, markdown, expected] of cases) {
    test(what, async () => {
      await renderMarkdown(viewer.page, markdown);
      const found = await drawn(viewer.page);
      assert.deepEqual(found.map((d) => d.kind), expected.map((d) => d.kind));
      expected.forEach((want, i) => {
        for (const text of want.shows) assert.ok(found[i].text.includes(text), `${JSON.stringify(text)} in ${found[i].text}`);
        if (found[i].kind === 'mermaid-error') assert.notEqual(found[i].text.trim(), '');
      });
      assert.deepEqual(viewer.host.stray, []);
    });
  }

  test('colours a diagram gives its shapes are kept', async () => {
    await renderMarkdown(viewer.page, fence('flowchart LR\n  A[Warm] --> B[Cool] --> C[Plain]\n  style A fill:#ff9966\n  classDef cool fill:#99ccff\n  class B cool')
      + '\n' + fence('pie title Pets\n  "Dogs" : 3\n  "Cats" : 2'));
    await drawn(viewer.page);
    const fills = await viewer.page.evaluate(() => {
      const root = window.__documentRoot();
      const fillOf = (label) => {
        const node = Array.from(root.querySelectorAll('.node')).find((n) => n.textContent.includes(label));
        return getComputedStyle(node.querySelector('rect')).fill;
      };
      return {
        warm: fillOf('Warm'), cool: fillOf('Cool'), plain: fillOf('Plain'),
        legend: Array.from(root.querySelectorAll('.legend rect'), (r) => getComputedStyle(r).fill),
      };
    });
    assert.equal(fills.warm, 'rgb(255, 153, 102)');
    assert.equal(fills.cool, 'rgb(153, 204, 255)');
    assert.notEqual(fills.plain, fills.warm);
    assert.equal(fills.legend.length, 2);
    for (const fill of fills.legend) assert.notEqual(fill, 'rgb(0, 0, 0)', 'a legend swatch lost its colour');
  });

  test('other code blocks, and mermaid written inline, stay code', async () => {
    await renderMarkdown(viewer.page, `${fence('graph TD; A-->B', 'js')}\nSay \`mermaid\` here.\n\n    mermaid\n    graph TD; A-->B\n`);
    const shown = await viewer.page.evaluate(() => ({
      code: window.__documentRoot().querySelectorAll('pre').length,
      diagrams: window.__documentRoot().querySelectorAll('.mermaid-diagram, .mermaid-error, .mermaid-source').length,
    }));
    assert.deepEqual(shown, { code: 2, diagrams: 0 });
  });

  test('the drawing follows the theme and is drawn again when it changes', async () => {
    const fill = () => viewer.page.evaluate(() => {
      const rect = window.__documentRoot().querySelector('.mermaid-diagram svg .node rect, .mermaid-diagram svg .node polygon');
      return getComputedStyle(rect).fill;
    });
    await viewer.page.evaluate(() => document.documentElement.setAttribute('data-theme', 'light'));
    await renderMarkdown(viewer.page, fence(flowchart));
    assert.equal((await drawn(viewer.page))[0].theme, 'light');
    const light = await fill();
    await viewer.page.evaluate(() => document.documentElement.setAttribute('data-theme', 'dark'));
    await viewer.page.waitForFunction(() => window.__documentRoot().querySelector('.mermaid-diagram')?.getAttribute('data-drawn-theme') === 'dark');
    const dark = await fill();
    assert.notEqual(dark, light);
    const [again] = await drawn(viewer.page);
    assert.ok(again.text.includes('Start'));
    await viewer.page.evaluate(() => document.documentElement.removeAttribute('data-theme'));
  });

  test('a newer document during drawing ends up with only its own diagrams', async () => {
    const many = Array.from({ length: 8 }, (_, i) => fence(`flowchart LR\n  A${i}[Old ${i}] --> B${i}`)).join('\n');
    await renderMarkdown(viewer.page, many);
    await renderMarkdown(viewer.page, fence(sequence), 'newer.md');
    // Drawing the old document also changes the content, so wait for the new one.
    await viewer.page.waitForFunction(() => window.__documentRoot().textContent.includes('Alice'));
    const found = await drawn(viewer.page);
    assert.equal(found.length, 1);
    assert.ok(found[0].text.includes('Alice'));
    await viewer.page.waitForTimeout(300);
    const old = await viewer.page.evaluate(() => window.__documentRoot().textContent.includes('Old'));
    assert.equal(old, false);
  });
});

test('the outline keeps every heading when a diagram between them is drawn', async () => {
  const viewer = await openViewer(browser, { storage: { outline: 'open' } });
  try {
    await renderMarkdown(viewer.page, `# Before\n\n${fence(flowchart)}\n## After\n`);
    await drawn(viewer.page);
    await viewer.page.waitForFunction(() => document.querySelectorAll('#outline-list .outline-entry').length > 0);
    await viewer.page.waitForTimeout(100);
    const entries = await viewer.page.$$eval('#outline-list .outline-entry', (list) => list.map((e) => e.textContent.trim()));
    assert.deepEqual(entries, ['Before', 'After']);
  } finally {
    await viewer.close();
  }
});

describe('loading on demand', () => {
  test('the diagram module loads only for a document with a diagram, and once', async () => {
    const viewer = await openViewer(browser);
    try {
      await renderMarkdown(viewer.page, '# Plain\n\n```js\nlet a = 1;\n```\n');
      await viewer.page.waitForTimeout(300);
      assert.equal(diagramRequests(viewer.host).length, 0);
      await renderMarkdown(viewer.page, fence(flowchart));
      await drawn(viewer.page);
      await renderMarkdown(viewer.page, fence(sequence));
      await drawn(viewer.page);
      assert.equal(diagramRequests(viewer.host).length, 1);
      assert.deepEqual(viewer.host.stray, []);
    } finally {
      await viewer.close();
    }
  });
});

// Payloads a hostile document may put in a diagram. None may run script,
// keep a link or an event handler, or reach any address.
const hostile = [
  ['script in a node label', 'flowchart LR\n  A["<img src=x onerror=window.__ran=1>"] --> B["<script>window.__ran=2</script>"]'],
  ['script in a sequence message', 'sequenceDiagram\n  A->>B: <img src=x onerror="window.__ran=3">\n  B->>A: <script>window.__ran=4</script>'],
  ['a click directive calling a function', 'flowchart LR\n  A --> B\n  click A call alert("ran")\n  click B callback "window.__ran=5"'],
  ['a click directive and a link to a page', 'flowchart LR\n  A --> B\n  click A "https://example.invalid/a" _blank\n  click B href "javascript:window.__ran=6"'],
  ['a settings line asking for the loose level and HTML labels',
    '%%{init: {"securityLevel": "loose", "htmlLabels": true, "flowchart": {"htmlLabels": true}}}%%\nflowchart LR\n  A["<b onmouseover=window.__ran=7>x</b>"] --> B\n  click A call alert()'],
  ['a settings line with a style sheet and a font that load',
    '%%{init: {"themeCSS": "svg { background: url(https://example.invalid/t.png) } @import url(https://example.invalid/x.css);", "fontFamily": "x; src: url(https://example.invalid/f.woff)", "themeVariables": {"primaryColor": "url(https://example.invalid/c.png)"}}}%%\nflowchart LR\n  A --> B'],
  ['a link in a class diagram and a picture in a label',
    'classDiagram\n  class Shape\n  link Shape "https://example.invalid/shape"\n  click Shape href "javascript:window.__ran=8"'],
];

describe('hostile diagrams', () => {
  let viewer;
  before(async () => { viewer = await openViewer(browser); }, { timeout: 60_000 });
  after(async () => { await viewer?.close(); });

  for (const [what, source] of hostile) {
    test(what, async () => {
      await renderMarkdown(viewer.page, fence(source));
      await drawn(viewer.page);
      // Hovering and clicking the drawing must not run anything either.
      const box = await viewer.page.evaluate(() => {
        const shown = window.__documentRoot().querySelector('.mermaid-diagram, .mermaid-error');
        const rect = shown.getBoundingClientRect();
        return { x: rect.x + rect.width / 2, y: rect.y + rect.height / 2 };
      });
      await viewer.page.mouse.move(box.x, box.y);
      await viewer.page.mouse.click(box.x, box.y);
      await viewer.page.waitForTimeout(200);
      const facts = await viewer.page.evaluate(() => {
        const root = window.__documentRoot();
        const inside = Array.from(root.querySelectorAll('.mermaid-diagram *'));
        return {
          ran: window.__ran ?? null,
          scripts: root.querySelectorAll('script, foreignObject, a, image, use, iframe').length,
          handlers: inside.filter((e) => e.getAttributeNames().some((n) => n.startsWith('on'))).length,
          addresses: inside.filter((e) => e.hasAttribute('href') || e.hasAttribute('xlink:href')).length,
          strayInBody: document.body.querySelectorAll('svg, [id^="dquillmere"]').length,
          loose: (root.querySelector('.mermaid-diagram svg style')?.textContent ?? '').includes('example.invalid'),
        };
      });
      assert.deepEqual(facts, { ran: null, scripts: 0, handlers: 0, addresses: 0, strayInBody: 0, loose: false });
      assert.deepEqual(viewer.host.openedUrls, []);
      assert.deepEqual(viewer.host.stray, []);
      assert.ok(viewer.host.requests.every((url) => !url.includes('example.invalid')));
    });
  }
});

describe('exports', () => {
  let viewer;
  let saves = 0;
  before(async () => { viewer = await openViewer(browser); }, { timeout: 60_000 });
  after(async () => { await viewer?.close(); });

  const save = async (markdown, format) => {
    await renderMarkdown(viewer.page, markdown);
    saves += 1;
    const { toast, bytes } = await saveAs(viewer, format, `out-${saves}.${format}`);
    assert.equal(toast, `Saved out-${saves}.${format}`);
    return bytes;
  };

  // [what, Markdown, text written]
  const textCases = [
    ['a drawn diagram is written as its source', `Before.\n\n${fence(flowchart)}\nAfter.\n`,
      `Before.\n\n${flowchart.split('\n').map((l) => `    ${l}`).join('\n')}\n\nAfter.\n`],
    ['a failed diagram is written as its source too', `Broken:\n\n${fence(broken)}`,
      `Broken:\n\n${broken.split('\n').map((l) => `    ${l}`).join('\n')}\n`],
    ['a diagram in a quote keeps the quote marks', `> Quoted:\n>\n> ${fence(sequence).trim().replaceAll('\n', '\n> ')}\n`,
      `> Quoted:\n\n${sequence.split('\n').map((l) => `>     ${l}`).join('\n')}\n`],
  ];
  for (const [what, markdown, expected] of textCases) {
    test(`text: ${what}`, async () => {
      assert.equal((await save(markdown, 'txt')).toString('utf8'), expected);
    });
  }

  test('text: a save right after opening waits for the drawing and still writes the source', async () => {
    const many = `Many:\n\n${Array.from({ length: 5 }, (_, i) => fence(`flowchart LR\n  N${i} --> M${i}`)).join('\n')}`;
    const text = (await save(many, 'txt')).toString('utf8');
    for (let i = 0; i < 5; i += 1) assert.ok(text.includes(`    flowchart LR\n      N${i} --> M${i}`), text);
  });

  test('Word: a diagram is a picture (SVG with a PNG for other readers) with its source as alternative text', async () => {
    const bytes = await save(`Before.\n\n${fence(flowchart)}\n${fence(broken)}\nAfter.\n`, 'docx');
    const files = unzipSync(new Uint8Array(bytes));
    const document = strFromU8(files['word/document.xml']);
    const media = Object.keys(files).filter((name) => name.startsWith('word/media/'));
    assert.deepEqual(media.map((name) => path.extname(name)).sort(), ['.png', '.svg']);
    const png = files[media.find((name) => name.endsWith('.png'))];
    assert.deepEqual(Array.from(png.slice(0, 8)), [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
    const view = new DataView(png.buffer, png.byteOffset);
    assert.ok(view.getUint32(16) > 100 && view.getUint32(20) > 20, 'the PNG has the drawing\'s size');
    const svg = strFromU8(files[media.find((name) => name.endsWith('.svg'))]);
    assert.match(svg, /^<svg[^>]*xmlns="http:\/\/www.w3.org\/2000\/svg"/);
    assert.ok(svg.includes('Start') && svg.includes('Done'));
    const descr = /<wp:docPr [^>]*descr="([^"]*)"/.exec(document)?.[1];
    assert.equal(descr?.replace(/&gt;/g, '>').replace(/&#10;|&#xA;/gi, '\n'), flowchart);
    // The failed one is written as its source, in the code font.
    assert.match(document, /A --&gt;<\/w:t>/);
    assert.ok(document.indexOf('Before.') < document.indexOf('<w:drawing>'));
  });

  test('Word: a diagram drawn in the dark theme is saved as drawn in the light one, for paper', async () => {
    const svgOf = async () => {
      const bytes = await save(`Dark.\n\n${fence(flowchart)}`, 'docx');
      const files = unzipSync(new Uint8Array(bytes));
      return strFromU8(files[Object.keys(files).find((name) => name.endsWith('.svg'))]);
    };
    const fillOf = (svg) => /\.node rect[^{]*\{[^}]*fill:\s*([^;!}]+)/.exec(svg)?.[1].trim().toLowerCase();
    const light = fillOf(await svgOf());
    assert.ok(light, 'the drawing carries its node colour');
    await viewer.page.evaluate(() => document.documentElement.setAttribute('data-theme', 'dark'));
    try {
      await viewer.page.waitForFunction(() => window.__documentRoot().querySelector('.mermaid-diagram')?.getAttribute('data-drawn-theme') === 'dark');
      const saved = await svgOf();
      assert.equal(fillOf(saved), light);
      // The screen keeps its dark drawing.
      const onScreen = await viewer.page.evaluate(() => window.__documentRoot().querySelector('.mermaid-diagram').getAttribute('data-drawn-theme'));
      assert.equal(onScreen, 'dark');
    } finally {
      await viewer.page.evaluate(() => document.documentElement.removeAttribute('data-theme'));
    }
  });

  const soffice = ['/usr/bin/soffice', '/usr/local/bin/soffice'].find((p) => existsSync(p));
  test('LibreOffice opens a Word file with a diagram and shows the picture', { skip: soffice ? false : 'soffice is not installed', timeout: 180_000 }, async () => {
    const bytes = await save(`# Chart\n\n${fence(sequence)}\nAfter the chart.\n`, 'docx');
    const work = await mkdtemp(path.join(tmpdir(), 'quillmere-lo-'));
    try {
      const input = path.join(work, 'in.docx');
      await writeFile(input, bytes);
      await new Promise((resolve, reject) => {
        execFile(soffice, [`-env:UserInstallation=file://${work}/profile`, '--headless', '--norestore',
          '--convert-to', 'html', '--outdir', work, input], { timeout: 150_000 },
        (error, stdout, stderr) => (error ? reject(new Error(`${error.message}\n${stderr}`)) : resolve()));
      });
      const html = await readFile(path.join(work, 'in.html'), 'utf8');
      assert.equal(html.match(/<img /g)?.length, 1, 'the diagram is shown as a picture');
      assert.ok(html.includes('Chart') && html.includes('After the chart.'));
    } finally {
      await rm(work, { recursive: true, force: true });
    }
  });
});
