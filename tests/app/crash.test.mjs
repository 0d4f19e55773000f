// When the web view's content process dies, the window does not stay blank:
// the page comes back, says so, and shows the document again.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';
import { promisify } from 'node:util';
import { documentRoot, launchApp, makeFolder, needsX11, sleep } from './driver.mjs';

const run = promisify(execFile);

// The content processes below a program (they run inside WebKit's sandbox, a
// few processes down).
async function contentProcessesOf(ancestor) {
  const { stdout } = await run('pgrep', ['-f', 'WebKitWebProcess']).catch(() => ({ stdout: '' }));
  const parentOf = (pid) => {
    const status = readFileSync(`/proc/${pid}/status`, 'utf8');
    return Number(/^PPid:\s+(\d+)/m.exec(status)[1]);
  };
  return stdout.trim().split(/\s+/).filter(Boolean).filter((pid) => {
    try {
      for (let current = Number(pid); current > 1; current = parentOf(current)) {
        if (current === ancestor) return true;
      }
    } catch {
      // The process ended while we looked.
    }
    return false;
  });
}

test('a killed content process is replaced and the document reopened', async () => {
  const dir = makeFolder({ 'kept.md': '# Still here\n\nAfter the crash.\n' });
  const app = await launchApp({ args: [join(dir, 'kept.md')] });
  try {
    await app.waitFor(`return ${documentRoot}.querySelector("h1")?.textContent === "Still here"`);
    await app.invoke('window.set_title', { title: 'before the crash' });
    await app.waitForWindowTitle('before the crash');
    // WebDriver gives up on a session whose page crashed, so what follows is
    // watched from outside: the reopened document names the window again.
    const pids = await contentProcessesOf(await app.pid());
    assert.ok(pids.length > 0, 'found the content process');
    await run('kill', ['-KILL', ...pids]);
    await app.waitForWindowTitle('kept.md — Quillmere', 20000);
  } finally {
    await app.close();
  }
});

// Names the window from outside; only the page naming it again changes it back.
const nameWindow = (title) => run('xdotool', ['search', '--classname', 'quillmere', 'set_window', '--name', title, '%@']);

async function waitForContentProcess(app, timeout) {
  const deadline = Date.now() + timeout;
  for (;;) {
    const pids = await contentProcessesOf(await app.pid());
    if (pids.length > 0) return pids;
    if (Date.now() > deadline) return [];
    await sleep(200);
  }
}

test('a view that keeps crashing is restored twice, then shows the failure and stops', needsX11, async () => {
  const dir = makeFolder({ 'kept.md': '# Crashing\n' });
  const app = await launchApp({ args: [join(dir, 'kept.md')] });
  try {
    await app.waitFor(`return ${documentRoot}.querySelector("h1")?.textContent === "Crashing"`);
    const crash = async () => {
      const pids = await waitForContentProcess(app, 20000);
      assert.ok(pids.length > 0, 'a content process runs');
      await run('kill', ['-KILL', ...pids]);
    };
    for (const round of [1, 2]) {
      await nameWindow(`crash ${round}`);
      await crash();
      await app.waitForWindowTitle('kept.md — Quillmere', 20000);
    }
    // The third crash within the minute: the page comes back without the
    // document, so nothing names the window again.
    await nameWindow('crash 3');
    await crash();
    assert.ok((await waitForContentProcess(app, 20000)).length > 0, 'the failure page was loaded');
    await sleep(3000);
    assert.equal(await app.windowTitle(), 'crash 3');
    // The failure page crashing as well is left alone rather than reloaded.
    await crash();
    await sleep(1000);
    assert.deepEqual(await waitForContentProcess(app, 3000), []);
  } finally {
    await app.close();
  }
});
