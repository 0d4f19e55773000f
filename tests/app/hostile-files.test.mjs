// Files that are not Markdown documents: each ends in a clear message in the
// page, and the program stays responsive afterwards.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { closeSync, ftruncateSync, mkdirSync, openSync, symlinkSync, writeSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { documentRoot, launchApp, makeFolder } from './driver.mjs';

describe('opening things that are not documents', () => {
  let app;
  let dir;
  before(async () => {
    dir = makeFolder({ 'fine.md': '# Fine\n' });
    execFileSync('mkfifo', [join(dir, 'pipe.md')]);
    symlinkSync('/dev/zero', join(dir, 'zero.md'));
    mkdirSync(join(dir, 'folder.md'));
    // Sparse files: their size is real to the program, not to the disk.
    const binary = openSync(join(dir, 'binary.md'), 'w');
    writeSync(binary, Buffer.from([0x7f, 0x45, 0x4c, 0x46, 0, 1, 2, 0xff, 0xfe]));
    ftruncateSync(binary, 100 * 1024 * 1024);
    closeSync(binary);
    const huge = openSync(join(dir, 'huge.txt'), 'w');
    ftruncateSync(huge, 2 * 1024 * 1024 * 1024);
    closeSync(huge);
    app = await launchApp({ args: [join(dir, 'fine.md')] });
    await app.waitFor(`return ${documentRoot}.querySelector("h1")?.textContent === "Fine"`);
  });
  after(() => app?.close());

  // Opens a path the way a drop does, through the host's own event.
  const open = (path) => app.invoke('event.emit', { event: 'drag-drop', payload: { paths: [path], position: { x: 0, y: 0 } } });
  const message = () => app.waitFor(
    'const e = document.getElementById("empty"); return !e.hidden && e.textContent.startsWith("Could not open file: ") && e.textContent',
    { timeout: 10000 });

  const cases = [
    ['a folder', 'folder.md', 'Could not open file: Is a directory (os error 21)'],
    ['a named pipe', 'pipe.md', 'Could not open file: Only regular files can be opened; this is a named pipe'],
    ['a device', 'zero.md', 'Could not open file: Only regular files can be opened; this is a device'],
    ['a binary file of 100 MB', 'binary.md', 'Could not open file: The file is 100.0 MB, larger than the 32.0 MB that Quillmere can show'],
    ['a text file of 2 GB', 'huge.txt', 'Could not open file: The file is 2048.0 MB, larger than the 32.0 MB that Quillmere can show'],
  ];
  for (const [name, file, expected] of cases) {
    test(name, async () => {
      await open(join(dir, 'fine.md'));
      await app.waitFor('return !document.getElementById("content").hidden');
      await open(join(dir, file));
      assert.equal(await message(), expected);
      // Still answering: the good document opens again.
      await open(join(dir, 'fine.md'));
      await app.waitFor(`return ${documentRoot}.querySelector("h1")?.textContent === "Fine" && !document.getElementById("content").hidden`);
    });
  }
});
