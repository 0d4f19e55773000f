// A save that fails must say why and must not harm what was there before:
// a read-only file system, a full disk and a folder that disappeared, each
// met through the real Save as menu and dialog, in every format.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import {
  closeSync, existsSync, ftruncateSync, mkdtempSync, openSync, readFileSync, readdirSync, renameSync, rmSync,
  statfsSync, writeFileSync, writeSync,
} from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { saveThroughMenu } from './dialogs.mjs';
import { documentRoot, launchApp, makeFolder } from './driver.mjs';

// Tests run as root, which ignores permission bits; a file system mounted
// read-only or a small one filled up stops root as well.
function mountRefusal() {
  const probe = mkdtempSync(join(tmpdir(), 'quillmere-mount-'));
  try {
    execFileSync('mount', ['-t', 'tmpfs', '-o', 'size=64k', 'tmpfs', probe], { stdio: 'pipe' });
    execFileSync('umount', [probe], { stdio: 'pipe' });
    return null;
  } catch (error) {
    const reason = error.stderr?.toString().trim() || error.message;
    return `mounting a tmpfs is refused here (${reason}); tests/core/TestFileIo.cpp covers failed writes in the host`;
  } finally {
    rmSync(probe, { recursive: true, force: true });
  }
}
const cannotMount = mountRefusal();

const mount = (folder, options) => execFileSync('mount', ['-t', 'tmpfs', '-o', options, 'tmpfs', folder], { stdio: 'pipe' });

// Fills the file system under folder until only `free` bytes are left.
function fillLeaving(folder, free) {
  const descriptor = openSync(join(folder, 'filler'), 'w');
  const chunk = Buffer.alloc(64 * 1024, 0x2e);
  let written = 0;
  try {
    for (;;) written += writeSync(descriptor, chunk);
  } catch (error) {
    if (error.code !== 'ENOSPC') throw error;
  }
  ftruncateSync(descriptor, written - free);
  closeSync(descriptor);
}

// Every file in folder with its size and digest: what must come through a
// failed save unchanged.
function snapshot(folder) {
  return Object.fromEntries(readdirSync(folder).sort().map((name) => {
    const bytes = readFileSync(join(folder, name));
    return [name, `${bytes.length} bytes, sha256 ${createHash('sha256').update(bytes).digest('hex')}`];
  }));
}

// A table of figures that do not repeat, so that even the zipped Word file
// is far larger than the room left on the full disk.
function ledger(rows) {
  let seed = 20240611;
  const next = () => (seed = (seed * 48271) % 2147483647);
  const lines = ['# Quarterly ledger', '', 'Figures as booked.', '', '| Entry | Amount | Reference |', '|---:|---:|---|'];
  for (let row = 1; row <= rows; row += 1) lines.push(`| ${row} | ${next() % 1000000} | ${next().toString(36)}${next().toString(36)} |`);
  return `${lines.join('\n')}\n`;
}

// What each format's earlier file held; a failed save must leave it so.
const earlier = {
  txt: 'The ledger as it was saved last week.\n',
  docx: Buffer.from('PK\x03\x04 an earlier Word file', 'latin1'),
  pdf: '%PDF-1.4 an earlier PDF\n',
};

const formats = ['txt', 'docx', 'pdf'];

// Each case prepares its folder (already holding the earlier files), names
// the system's message and, for the folder that goes away, what happens
// while the dialog asks whether to replace the earlier file.
const cases = [
  {
    name: 'a read-only file system',
    skip: cannotMount,
    setUp(folder) {
      mount(folder, 'size=256k');
      writeEarlierFiles(folder);
      execFileSync('mount', ['-o', 'remount,ro', folder], { stdio: 'pipe' });
    },
    tearDown: (folder) => execFileSync('umount', [folder], { stdio: 'pipe' }),
    message: 'Read-only file system',
    code: 30,
  },
  {
    name: 'a full disk',
    skip: cannotMount,
    setUp(folder) {
      mount(folder, 'size=256k');
      writeEarlierFiles(folder);
      fillLeaving(folder, 4096);
      const { bavail, bsize } = statfsSync(folder);
      assert.ok(bavail * bsize <= 8192, `${bavail * bsize} bytes left free`);
    },
    tearDown: (folder) => execFileSync('umount', [folder], { stdio: 'pipe' }),
    message: 'No space left on device',
    code: 28,
    // The PDF is printed beside its target, so here the printer itself runs
    // out of room and says so in its own words.
    pdfText: 'Could not save: Error writing to file: No space left on device',
  },
  {
    name: 'a folder that vanished while the dialog asked',
    setUp: writeEarlierFiles,
    // The dialog checks the folder before it asks about replacing; a drive
    // unplugged or a folder renamed meanwhile is gone when the save starts.
    vanish: true,
    message: 'No such file or directory',
    code: 2,
  },
];

function writeEarlierFiles(folder) {
  for (const format of formats) writeFileSync(join(folder, `report.${format}`), earlier[format]);
}

describe('a failed save', () => {
  let app;
  let documentFolder;
  before(async () => {
    documentFolder = makeFolder({ 'ledger.md': ledger(400) });
    app = await launchApp({ args: [join(documentFolder, 'ledger.md')] });
    await app.waitFor(`return ${documentRoot}.querySelector("h1")?.textContent === "Quarterly ledger"`);
  });
  after(async () => {
    await app?.close();
    app?.removeHome();
    if (documentFolder) rmSync(documentFolder, { recursive: true, force: true });
  });

  for (const entry of cases) {
    describe(`on ${entry.name}`, { skip: entry.skip ?? false }, () => {
      let folder;
      before(() => {
        folder = makeFolder();
        entry.setUp(folder);
      });
      after(() => {
        if (!folder) return;
        try {
          entry.tearDown?.(folder);
        } finally {
          rmSync(folder, { recursive: true, force: true });
        }
      });

      for (const format of formats) {
        test(`as ${format}: says why and leaves the earlier files as they were`, async () => {
          const target = join(folder, `report.${format}`);
          const moved = `${folder}-moved`;
          const untouched = snapshot(folder);
          let toast;
          try {
            toast = await saveThroughMenu(app, format, target, {
              beforeReplace: entry.vanish ? () => renameSync(folder, moved) : undefined,
            });
          } finally {
            if (entry.vanish && existsSync(moved)) {
              assert.equal(existsSync(folder), false, 'the save created the folder again');
              assert.deepEqual(snapshot(moved), untouched);
              renameSync(moved, folder);
            }
          }

          assert.equal(toast.error, true);
          // A PDF is printed aside and put in place like the other formats.
          const expected = (format === 'pdf' && entry.pdfText) || `Could not save: ${entry.message} (os error ${entry.code})`;
          assert.equal(toast.text, expected);
          assert.deepEqual(snapshot(folder), untouched);
          assert.equal(await app.execute('return document.getElementById("save").disabled'), false);
        });
      }
    });
  }
});
