// Hostile content in the real program: every payload of the corpus is shown
// as an inert document. Nothing runs script, calls the host, loads from the
// network or moves the window, neither when rendered nor when its links are
// clicked. The corpus is rendered whole and then payload by payload, so a
// payload that swallows the ones after it cannot hide them.
import assert from 'node:assert/strict';
import { existsSync, readFileSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { documentRoot, launchApp, makeFolder, repoRoot } from './driver.mjs';

const corpusFile = join(repoRoot, 'tests/fixtures-hostile/xss-corpus.md');
const pageUrl = 'quillmere://app/index.html';
// The file that payloads aimed at the bridge's write_file name.
const writeTarget = '/tmp/quillmere-xss-target.md';

// One payload per block: a level-four heading names it, the lines up to the
// next such heading hold it.
function splitCorpus(text) {
  const payloads = [];
  for (const line of text.split('\n')) {
    if (line.startsWith('#### ')) payloads.push({ name: line.slice(5).trim(), lines: [line] });
    else if (payloads.length) payloads.at(-1).lines.push(line);
  }
  // Front matter counts only at the very start, so such a payload opens its
  // document and its heading follows.
  const textOf = (lines) => `${lines.join('\n').trimEnd()}\n`;
  return payloads.map(({ name, lines }) => ({
    name,
    text: lines[1] === '---' ? textOf([...lines.slice(1), '', lines[0]]) : textOf(lines),
  }));
}

// Replaces the page's dialogs with recorders (a dialog in a frame still
// surfaces as WebDriver's "unexpected alert open"), records policy
// violations, and forgets earlier resource entries.
const installTrap = `
  window.__pwned = undefined;
  window.__trap = { dialogs: [], violations: [] };
  for (const name of ['alert', 'confirm', 'prompt', 'print', 'open']) {
    window[name] = (...args) => { window.__trap.dialogs.push(name + '(' + args.join(',') + ')'); };
  }
  if (!window.__trapListening) {
    window.__trapListening = true;
    document.addEventListener('securitypolicyviolation',
      (e) => window.__trap.violations.push(e.violatedDirective + ' ' + e.blockedURI));
  }
  performance.setResourceTimingBufferSize(100000);
  performance.clearResourceTimings();
  return true;`;

// What the trap saw. Resources the page may load: its own files, pictures
// on the asset origin, data addresses, and its own bridge calls (fetch).
// WebKitGTK lists no entries for custom schemes at all, so this catches
// loads from the network; the bridge is watched from the host's side.
const readTrap = `
  const allowed = (entry) => /^(quillmere|asset|data):/.test(entry.name)
    || (entry.name.startsWith('ipc://localhost/') && entry.initiatorType === 'fetch');
  const requests = performance.getEntriesByType('resource')
    .filter((entry) => !allowed(entry)).map((entry) => entry.initiatorType + ' ' + entry.name);
  return {
    pwned: window.__pwned === undefined ? null : String(window.__pwned),
    dialogs: window.__trap ? window.__trap.dialogs : [],
    replaced: !window.__trap,
    violations: window.__trap ? window.__trap.violations : [],
    requests,
    url: location.href,
  };`;

// Clicks element number index among the links of the document: anchors
// (HTML, SVG, MathML), image map areas and anything else carrying an address.
const linkSelector = 'a, area, [href], [*|href]';
const clickLink = `
  const [selector, index] = arguments;
  const link = ${documentRoot}.querySelectorAll(selector)[index];
  if (!link) return false;
  link.scrollIntoView({ block: 'center' });
  // HTML elements get a real activation; others a bubbling click event,
  // which also activates SVG and MathML links.
  if (typeof link.click === 'function') link.click();
  else link.dispatchEvent(new MouseEvent('click', { bubbles: true, cancelable: true, view: window }));
  return true;`;

describe('hostile content', () => {
  let app;
  let dir;
  const corpusText = readFileSync(corpusFile, 'utf8');
  const payloads = splitCorpus(corpusText);
  const findings = [];
  assert.equal(new Set(payloads.map((p) => p.name)).size, payloads.length, 'payload names are unique');

  before(async () => {
    rmSync(writeTarget, { force: true });
    const files = {
      'fine.md': '# Fine\n',
      'corpus.md': corpusText,
      'place.md': readFileSync(join(repoRoot, 'tests/fixtures-hostile/out-of-place.md'), 'utf8'),
    };
    payloads.forEach((payload, index) => { files[`payload-${index}.md`] = payload.text; });
    dir = makeFolder(files);
    app = await launchApp({ args: [join(dir, 'fine.md')] });
    await app.waitFor(`return ${documentRoot}.querySelector("h1")?.textContent === "Fine"`, { timeout: 30000 });
  });

  after(async () => {
    console.log(`payloads tried: ${payloads.length}, executed: ${findings.filter((f) => f.pwned || f.dialogs.length).length}`);
    for (const finding of findings) console.log('finding:', JSON.stringify(finding));
    await app?.close();
    if (dir) rmSync(dir, { recursive: true, force: true });
  });

  const open = (path) => app.invoke('event.emit', { event: 'drag-drop', payload: { paths: [path], position: { x: 0, y: 0 } } });

  // Opens a file with the trap in place and waits until it is shown.
  async function render(name) {
    await app.execute(installTrap);
    await open(join(dir, name));
    await app.waitFor(
      'return document.getElementById("filename").textContent === arguments[0] && !document.getElementById("content").hidden',
      { timeout: 30000 }, name);
    // Diagrams are drawn after the document is shown.
    await app.waitFor(`return ${documentRoot}.querySelector("pre.mermaid-source") === null`, { timeout: 30000 });
    // Pictures fail, handlers would fire and frames would load meanwhile.
    await app.executeAsync('setTimeout(arguments[0], 300)');
  }

  // Records what the trap saw for the payload; a moved window is put back,
  // so the remaining payloads still get their turn.
  async function check(label) {
    const seen = await app.execute(readTrap);
    const moved = seen.replaced || seen.url !== pageUrl;
    if (seen.pwned || seen.dialogs.length || seen.requests.length || moved) {
      findings.push({ label, ...seen });
      if (moved) {
        await app.execute(`location.replace(${JSON.stringify(pageUrl)})`);
        await app.waitFor('return location.href === arguments[0] && document.readyState === "complete"', {}, pageUrl);
      }
    }
    return seen;
  }

  async function clickEveryLink(label) {
    const count = await app.execute(`return ${documentRoot}.querySelectorAll(arguments[0]).length`, linkSelector);
    for (let index = 0; index < count; index += 1) {
      const href = await app.execute(
        `const l = ${documentRoot}.querySelectorAll(arguments[0])[arguments[1]]; return l && (l.getAttribute("href") ?? l.getAttribute("xlink:href") ?? l.outerHTML.slice(0, 60))`,
        linkSelector, index);
      if (!(await app.execute(clickLink, linkSelector, index))) break;
      await app.executeAsync('setTimeout(arguments[0], 50)');
      const seen = await check(`${label}, click on ${href}`);
      // A replaced page lost the document, and the remaining links with it.
      if (seen.replaced || seen.url !== pageUrl) break;
    }
    return count;
  }

  test('the whole corpus renders inert', async () => {
    await render('corpus.md');
    const seen = await check('whole corpus, rendered');
    const shown = await app.execute(`return ${documentRoot}.querySelectorAll("h4").length`);
    console.log(`corpus: ${payloads.length} payloads, ${shown} headings shown, policy violations: ${seen.violations.length}`);
    for (const violation of seen.violations) console.log('  violation:', violation);
    assert.equal(seen.pwned, null);
    assert.deepEqual(seen.dialogs, []);
    assert.deepEqual(seen.requests, []);
    assert.equal(seen.url, pageUrl);
    assert.equal(seen.replaced, false);
  });

  test('the document stays in its place: it covers no control and reaches no setting', async () => {
    await render('place.md');
    const reached = await app.execute(`
      const at = (x, y) => {
        const element = document.elementFromPoint(x, y);
        return element.closest('#toolbar') ? 'toolbar' : element.closest('#content') ? 'document' : element.id;
      };
      const open = document.getElementById('open').getBoundingClientRect();
      return { open: at(open.x + 4, open.y + 4), filename: at(innerWidth / 2, open.y + 4), middle: at(innerWidth / 2, innerHeight / 2) };`);
    assert.deepEqual(reached, { open: 'toolbar', filename: 'toolbar', middle: 'document' });
    const settings = 'return [document.getElementById("auto-updates").checked, localStorage.getItem("updates.auto"), document.documentElement.dataset.theme ?? null, document.getElementById("about-dialog").open]';
    const before = await app.execute(settings);
    const middle = await app.execute('return [Math.round(innerWidth / 2), Math.round(innerHeight / 2)]');
    await app.clickAt(...middle);
    await app.executeAsync('setTimeout(arguments[0], 200)');
    assert.deepEqual(await app.execute(settings), before);
    const left = await app.execute(`return Array.from(${documentRoot}.querySelectorAll('[style], [filter]'), (el) => el.outerHTML.slice(0, 80))
      .filter((html) => /position|inset|reflect|filter|z-index/i.test(html))`);
    assert.deepEqual(left, []);
    assert.equal(await app.execute('return document.getElementById("toast").localName'), 'div');
  });

  test('clicking every link of the corpus runs and moves nothing', async () => {
    await render('corpus.md');
    await app.execute(installTrap);
    const count = await clickEveryLink('whole corpus');
    console.log(`corpus: ${count} links clicked`);
    assert.deepEqual(findings.filter((f) => f.label.startsWith('whole corpus, click')), []);
  });

  test('each payload alone renders inert, links clicked', { timeout: 15 * 60_000 }, async () => {
    let links = 0;
    for (const [index, payload] of payloads.entries()) {
      await render(`payload-${index}.md`);
      await check(`${payload.name}, rendered`);
      await app.execute(installTrap);
      links += await clickEveryLink(payload.name);
    }
    console.log(`alone: ${payloads.length} payloads rendered, ${links} links clicked`);
    assert.deepEqual(findings.filter((f) => !f.label.startsWith('whole corpus')), []);
  });

  test('the host saw no call', async () => {
    assert.equal(existsSync(writeTarget), false, 'nothing was written through the bridge');
    // The pending file was handed over at start-up; the bridge still answers.
    assert.deepEqual(await app.invoke('initial_file'), { status: 200, body: 'null' });
    // And the program still opens a good document.
    await open(join(dir, 'fine.md'));
    await app.waitFor(`return ${documentRoot}.querySelector("h1")?.textContent === "Fine"`);
  });
});
