// Diagrams in the real program: WebKitGTK loads the diagram module from the
// page origin under the content policy, draws a flowchart and a sequence
// diagram into the document, and draws them again in the other theme.
import assert from 'node:assert/strict';
import { rmSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { documentRoot, launchApp, makeFolder } from './driver.mjs';

const document = `# Diagrams

\`\`\`mermaid
flowchart LR
  A[Open the file] --> B{Has a diagram?}
  B -->|yes| C[Draw it]
\`\`\`

\`\`\`mermaid
sequenceDiagram
  Reader->>Viewer: open notes.md
  Viewer-->>Reader: the drawing
\`\`\`

\`\`\`mermaid
flowchart LR
  A -->
\`\`\`
`;

// What the document shows in place of each diagram block.
const shown = `
  return Array.from(${documentRoot}.querySelectorAll('.mermaid-diagram, .mermaid-error, pre.mermaid-source'), (element) => {
    const svg = element.querySelector('svg');
    const box = (svg ?? element).getBoundingClientRect();
    return {
      kind: element.className,
      theme: element.getAttribute('data-drawn-theme'),
      text: svg ? svg.textContent : element.textContent,
      width: Math.round(box.width),
      height: Math.round(box.height),
      fill: svg ? getComputedStyle(svg.querySelector('.node rect, .node polygon, rect.actor') ?? svg).fill : null,
    };
  });`;

describe('diagrams in the real program', () => {
  let app;
  let dir;

  before(async () => {
    dir = makeFolder({ 'diagrams.md': document });
    app = await launchApp({ args: [join(dir, 'diagrams.md')] });
    await app.execute(`
      window.__violations = [];
      document.addEventListener('securitypolicyviolation', (e) => window.__violations.push(e.violatedDirective + ' ' + e.blockedURI));
      return true;`);
  });

  after(async () => {
    await app?.close();
    if (dir) rmSync(dir, { recursive: true, force: true });
  });

  const settled = (theme) => app.waitFor(`
    const found = (function () { ${shown} })();
    return found.length === 3 && found.every((d) => d.kind !== 'mermaid-source' && d.theme === arguments[0]) && found;`,
  { timeout: 60000 }, theme);

  test('a flowchart and a sequence diagram are drawn, and a broken one says why', async () => {
    await app.click('#theme'); // auto -> light
    assert.equal(await app.execute('return document.documentElement.getAttribute("data-theme")'), 'light');
    const [flow, sequence, broken] = await settled('light');
    assert.equal(flow.kind, 'mermaid-diagram');
    for (const label of ['Open the file', 'Has a diagram?', 'yes', 'Draw it']) assert.ok(flow.text.includes(label), label);
    assert.equal(sequence.kind, 'mermaid-diagram');
    for (const label of ['Reader', 'Viewer', 'open notes.md', 'the drawing']) assert.ok(sequence.text.includes(label), label);
    for (const drawn of [flow, sequence]) assert.ok(drawn.width > 100 && drawn.height > 30, JSON.stringify(drawn));
    assert.equal(broken.kind, 'mermaid-error');
    assert.match(broken.text, /Parse error/);
    assert.deepEqual(await app.execute('return window.__violations'), []);
  });

  test('switching the theme draws them again in its colours', async () => {
    const [light] = await settled('light');
    await app.click('#theme'); // light -> dark
    assert.equal(await app.execute('return document.documentElement.getAttribute("data-theme")'), 'dark');
    const [dark, sequence] = await settled('dark');
    assert.notEqual(dark.fill, light.fill);
    assert.ok(sequence.text.includes('open notes.md'));
    assert.deepEqual(await app.execute('return window.__violations'), []);
  });
});
