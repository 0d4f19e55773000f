// The host answers only POST calls from the page in its own window. Anything
// else (another method, a request the page did not make with fetch, such as a
// picture pointing at the bridge) is refused before the command runs.
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { documentRoot, launchApp, makeFolder, sleep } from './driver.mjs';

// Calls the bridge from the page; status 0 means fetch itself failed, which
// is what a refusal without the page origin's permission looks like.
const callScript = `
  const [name, method, body, headers, done] = arguments;
  fetch('ipc://localhost/' + name, { method, body, headers })
    .then(async (r) => done({ status: r.status, body: await r.text() }), (e) => done({ status: 0, body: String(e) }));`;

describe('the bridge refuses what is not the page calling', () => {
  let app;
  let dir;
  before(async () => {
    dir = makeFolder({ 'doc.md': '# Bridge\n' });
    app = await launchApp({ args: [join(dir, 'doc.md')] });
    await app.waitFor(`return ${documentRoot}.querySelector("h1")?.textContent === "Bridge"`);
  });
  after(() => app?.close());

  const titleCall = (title) => ['window.set_title', JSON.stringify({ title }), { 'content-type': 'application/json' }];
  const writeCall = (path) => ['write_file', 'written', { 'content-type': 'application/octet-stream', 'x-path': encodeURIComponent(path) }];

  test('a POST from the page is answered (the side effects below are observable)', async () => {
    const reply = await app.executeAsync(callScript, titleCall('by POST')[0], 'POST', ...titleCall('by POST').slice(1));
    assert.deepEqual(reply, { status: 200, body: 'null' });
    await app.waitForWindowTitle('by POST');
    const target = join(dir, 'posted.txt');
    const written = await app.executeAsync(callScript, 'write_file', 'POST', ...writeCall(target).slice(1));
    assert.equal(written.status, 200);
    assert.equal(existsSync(target), true);
  });

  for (const method of ['GET', 'PUT', 'DELETE', 'PATCH']) {
    test(`${method} runs no command`, async () => {
      await app.invoke('window.set_title', { title: 'unchanged' });
      await app.waitForWindowTitle('unchanged');
      const target = join(dir, `by-${method}.txt`);
      const [, body, headers] = writeCall(target);
      const title = await app.executeAsync(callScript, 'window.set_title', method,
        method === 'GET' ? undefined : titleCall(method)[1], titleCall(method)[2]);
      const write = await app.executeAsync(callScript, 'write_file', method, method === 'GET' ? undefined : body, headers);
      // The refusal carries no permission for the page origin, so fetch fails.
      assert.equal(title.status, 0);
      assert.equal(write.status, 0);
      await sleep(300);
      assert.equal(await app.windowTitle(), 'unchanged');
      assert.equal(existsSync(target), false);
    });
  }

  test('a picture, a style sheet and a frame pointing at the bridge run no command', async () => {
    await app.invoke('window.set_title', { title: 'unchanged' });
    await app.waitForWindowTitle('unchanged');
    await app.execute(`
      const img = new Image(); img.src = 'ipc://localhost/window.set_title?by=image'; document.body.append(img);
      const link = document.createElement('link'); link.rel = 'stylesheet';
      link.href = 'ipc://localhost/window.set_title?by=style'; document.head.append(link);
      const frame = document.createElement('iframe'); frame.src = 'ipc://localhost/window.set_title?by=frame';
      document.body.append(frame);`);
    await sleep(1000);
    assert.equal(await app.windowTitle(), 'unchanged');
    assert.equal(await app.url(), 'quillmere://app/index.html');
  });
});
