// When the web view's content process dies, the window does not stay blank:
// the page comes back, says so, and shows the document again.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';
import { promisify } from 'node:util';
import { documentRoot, launchApp, makeFolder } from './driver.mjs';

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
