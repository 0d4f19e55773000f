// Files that are not Markdown documents: each ends in a clear message in the
// page, and the program stays responsive afterwards.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { closeSync, ftruncateSync, mkdirSync, openSync, symlinkSync, writeFileSync, writeSync } from 'node:fs';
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
    symlinkSync('/proc/self/pagemap', join(dir, 'pagemap.md'));
    writeFileSync(join(dir, 'picture.md'), Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0, 0, 0, 0x0d]));
    // UTF-16 as Windows editors save Markdown, byte order mark first.
    writeFileSync(join(dir, 'windows.md'), Buffer.concat([Buffer.from([0xff, 0xfe]), Buffer.from('# Windows \u00e9\r\n', 'utf16le')]));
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
    ['a link to a pseudo-file that never ends', 'pagemap.md', 'Could not open file: The file is larger than the 32.0 MB that Quillmere can show'],
    ['a picture', 'picture.md', 'Could not open file: This is not a text file: it contains NUL bytes'],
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

  test('a large document is read while the host goes on answering', async () => {
    writeFileSync(join(dir, 'large.md'), 'A line of ordinary prose, long enough to count.\n'.repeat(600_000));
    // A tiny call sent just after the read must not wait for it.
    const order = await app.executeAsync(`
      const [path, done] = arguments;
      const call = (name, args) => fetch('ipc://localhost/' + name, { method: 'POST',
        headers: { 'content-type': 'application/json' }, body: JSON.stringify(args) });
      const order = [];
      const read = call('read_markdown', { path }).then(async (response) => {
        order.push('read answered');
        order.push((await response.text()).length);
      });
      const probe = call('app.version', {}).then(() => { order.push('probe answered'); });
      Promise.all([read, probe]).then(() => done(order), (error) => done(String(error)));`, join(dir, 'large.md'));
    assert.deepEqual(order, ['probe answered', 'read answered', 48 * 600_000]);
  });

  test('a UTF-16 document is shown as its text', async () => {
    await open(join(dir, 'windows.md'));
    await app.waitFor(`return ${documentRoot}.querySelector("h1")?.textContent === "Windows \u00e9"`);
  });
});

describe('pictures that are not pictures', () => {
  let app;
  let dir;
  before(async () => {
    dir = makeFolder({ 'dot.png': Buffer.from(
      'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==', 'base64') });
    // 6 GiB that take no disk space, a link to an endless pseudo-file, a device.
    const huge = openSync(join(dir, 'huge.png'), 'w');
    ftruncateSync(huge, 6 * 1024 * 1024 * 1024);
    closeSync(huge);
    symlinkSync('/proc/self/pagemap', join(dir, 'pagemap.png'));
    symlinkSync('/dev/zero', join(dir, 'zero.png'));
    execFileSync('mkfifo', [join(dir, 'pipe.png')]);
    writeFileSync(join(dir, 'pictures.md'), [
      '# Pictures',
      '![pagemap](/proc/self/pagemap)',
      '![huge](huge.png)',
      '![linked](pagemap.png)',
      '![zero](zero.png)',
      '![pipe](pipe.png)',
      '![dot](dot.png)',
      '',
    ].join('\n\n'));
    app = await launchApp({ args: [join(dir, 'pictures.md')] });
  });
  after(() => app?.close());

  test('each is replaced by its fallback while the window goes on answering', async () => {
    await app.waitFor(`return ${documentRoot}.querySelector("h1")?.textContent === "Pictures"`);
    const missing = await app.waitFor(
      `const notes = [...${documentRoot}.querySelectorAll(".img-fallback-alt")].map((n) => n.textContent);
       return notes.length === 5 && notes.sort().join(",")`,
      { timeout: 30000 });
    assert.equal(missing, 'huge,linked,pagemap,pipe,zero');
    assert.equal(await app.waitFor(
      `const img = ${documentRoot}.querySelector("img[data-path]"); return img?.complete && img.naturalWidth`), 1);
    // The host still answers calls at once.
    assert.deepEqual(await app.invoke('initial_file'), { status: 200, body: 'null' });
  });
});
