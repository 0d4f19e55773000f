// What a Wayland desktop sees of the program, read from the compositor's
// protocol log: the window names its desktop entry, and dialogs stay attached
// to the window rather than opening as windows of their own.
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { test } from 'node:test';
import { launchApp, makeFolder, needsWayland, sleep } from './driver.mjs';

const toplevels = (log, request) =>
  [...log.matchAll(new RegExp(`xdg_toplevel@(\\d+)\\.${request}\\((.*)\\)$`, 'gm'))].map((call) => [call[1], call[2]]);

async function waitForLog(app, pattern, timeout = 10000) {
  const deadline = Date.now() + timeout;
  while (Date.now() < deadline) {
    if (pattern.test(app.compositorLog())) return app.compositorLog();
    await sleep(100);
  }
  throw new Error(`the compositor never saw ${pattern}`);
}

async function withDocument(body) {
  const dir = makeFolder({ 'doc.md': '# Here\n' });
  const app = await launchApp({ args: [join(dir, 'doc.md')] });
  try {
    await app.waitForWindowTitle('doc.md — Quillmere');
    const [[window]] = toplevels(app.compositorLog(), 'set_title');
    await body(app, window);
  } finally {
    await app.close();
    app.removeHome();
  }
}

test('the window names its desktop entry, which gives it its name and icon', needsWayland, () =>
  withDocument(async (app, window) => {
    assert.deepEqual(toplevels(app.compositorLog(), 'set_app_id').filter(([id]) => id === window),
      [[window, '"app.quillmere.Quillmere"']]);
  }));

const dialogs = [
  { name: 'the Open dialog', clicks: ['#open'], title: 'Open File' },
  { name: 'the Save As dialog', clicks: ['#save', '[data-format="txt"]'], title: 'Save As' },
];

for (const { name, clicks, title } of dialogs) {
  test(`${name} opens as a child of the window`, needsWayland, () =>
    withDocument(async (app, window) => {
      for (const selector of clicks) await app.click(selector);
      const log = await waitForLog(app, new RegExp(`set_title\\("${title}"\\)`));
      const dialog = toplevels(log, 'set_title').find(([, text]) => text === `"${title}"`)[0];
      assert.notEqual(dialog, window);
      assert.ok(toplevels(log, 'set_parent').some(([id, parent]) => id === dialog && parent === `xdg_toplevel@${window}`),
        `the dialog xdg_toplevel@${dialog} has no parent`);
    }));
}
