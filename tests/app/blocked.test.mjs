// Documents as people write them today, in the real program: the toolbar
// counts the remote pictures it refused and lists their addresses, while a
// server on this machine standing in for the web sees no request; front
// matter names the window, alerts and emoji shortcodes are drawn.
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { documentRoot, launchApp, makeFolder } from './driver.mjs';

describe('a document with remote pictures, front matter and alerts', () => {
  let server;
  let requests = [];
  let app;
  let dir;
  let base;

  before(async () => {
    server = createServer((request, response) => {
      requests.push(request.url);
      response.writeHead(200, { 'content-type': 'image/png' });
      response.end();
    });
    await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
    base = `http://127.0.0.1:${server.address().port}`;
    dir = makeFolder({
      'remote.md': [
        '---', 'title: Field notes', 'tags: [birds, coast]', '---', '',
        '# Notes', '',
        `![gull](${base}/gull.png) ![tern](${base}/tern.png)`, '',
        `<img src="${base}/heron.jpg" alt="heron"> and a link to [the site](${base}/page.html)`, '',
        '> [!WARNING]', '> Tide comes in fast :ocean:', '',
      ].join('\n'),
      'plain.md': '# Plain\n\nNothing remote here.\n',
    });
    app = await launchApp({ args: [join(dir, 'remote.md')] });
    await app.waitFor(`return ${documentRoot}.querySelector("h1")?.textContent === "Notes"`, { timeout: 30000 });
  });

  after(async () => {
    await app?.close();
    app?.removeHome?.();
    await new Promise((resolve) => server?.close(resolve));
  });

  test('the toolbar counts the blocked pictures and its list shows their addresses', async () => {
    const label = await app.waitFor('const b = document.getElementById("blocked"); return !b.hidden && b.textContent');
    assert.equal(label, '3 remote pictures blocked');
    const box = await app.execute('const r = document.getElementById("blocked").getBoundingClientRect(); return [r.x + r.width / 2, r.y + r.height / 2]');
    await app.clickAt(Math.round(box[0]), Math.round(box[1]));
    const shown = await app.waitFor(`const d = document.getElementById("blocked-dialog");
      const list = document.getElementById("blocked-list");
      return d.open && { list: list.value, selected: list.value.slice(list.selectionStart, list.selectionEnd),
        focused: document.activeElement === list, summary: document.getElementById("blocked-summary").textContent }`);
    const addresses = [`${base}/gull.png`, `${base}/tern.png`, `${base}/heron.jpg`];
    assert.deepEqual(shown.list.split('\n'), addresses);
    // Selected at once, ready for Ctrl+C.
    assert.equal(shown.selected, shown.list);
    assert.equal(shown.focused, true);
    assert.match(shown.summary, /^3 remote pictures blocked\. /);
    await app.click('#blocked-copy');
    const status = await app.waitFor('return document.getElementById("blocked-copied").textContent');
    // Whether this web view lets the page write the clipboard depends on its
    // version; the list stays selected for Ctrl+C either way.
    assert.ok(['Copied', 'Select the addresses and copy them with Ctrl+C'].includes(status), status);
    console.log(`copy: ${status}`);
    await app.click('#blocked-close');
    await app.waitFor('return !document.getElementById("blocked-dialog").open');
  });

  test('front matter names the window and shows as a table; alerts and shortcodes are drawn', async () => {
    await app.waitForWindowTitle('Field notes — remote.md — Quillmere');
    assert.equal(await app.execute('return document.getElementById("filename").textContent'), 'remote.md');
    const drawn = await app.execute(`const root = ${documentRoot};
      return {
        keys: Array.from(root.querySelectorAll("table.front-matter th"), (th) => th.textContent),
        values: Array.from(root.querySelectorAll("table.front-matter td"), (td) => td.textContent),
        alert: root.querySelector(".markdown-alert-warning .markdown-alert-title")?.textContent,
        icon: root.querySelector(".markdown-alert-warning svg") !== null,
        colour: getComputedStyle(root.querySelector(".markdown-alert-title")).color,
        body: root.querySelector(".markdown-alert-warning > p:last-child")?.textContent,
        rules: root.querySelectorAll("hr").length,
      };`);
    assert.deepEqual(drawn.keys, ['title', 'tags']);
    assert.deepEqual(drawn.values, ['Field notes', 'birds, coast']);
    assert.equal(drawn.alert, 'Warning');
    assert.equal(drawn.icon, true);
    assert.equal(drawn.colour, 'rgb(154, 103, 0)');
    assert.equal(drawn.body, 'Tide comes in fast 🌊');
    assert.equal(drawn.rules, 0);
  });

  test('the next document clears the count, and nothing reached the server', async () => {
    await app.invoke('event.emit', { event: 'drag-drop', payload: { paths: [join(dir, 'plain.md')], position: { x: 0, y: 0 } } });
    await app.waitFor(`return ${documentRoot}.querySelector("h1")?.textContent === "Plain"`);
    assert.equal(await app.execute('return document.getElementById("blocked").hidden'), true);
    await app.waitForWindowTitle('plain.md — Quillmere');
    assert.deepEqual(requests, []);
  });
});
