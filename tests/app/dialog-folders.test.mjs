// The file dialogs start beside the open document, also when it was named
// by a path relative to the working folder.
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';
import { answerOpenDialog, saveThroughMenu } from './dialogs.mjs';
import { documentRoot, launchApp, makeFolder } from './driver.mjs';

test('a document opened by a relative path gets its dialogs in its own folder', async () => {
  const dir = makeFolder({
    'sub/notes.md': '# Notes\n',
    'sub/beside.md': '# Beside the notes\n',
    'beside.md': '# In the working folder\n',
  });
  const app = await launchApp({ args: ['sub/notes.md'], cwd: dir });
  try {
    await app.waitFor(`return ${documentRoot}.querySelector("h1")?.textContent === "Notes"`);
    // The proposed name, accepted as it stands, lands in the dialog's folder.
    const saved = await saveThroughMenu(app, 'txt', null);
    assert.equal(saved.error, false, saved.text);
    assert.equal(existsSync(join(dir, 'sub/notes.txt')), true);
    assert.equal(existsSync(join(dir, 'notes.txt')), false);

    // A bare name typed into the Open dialog is looked up in its folder.
    await app.click('#open');
    await answerOpenDialog('beside.md');
    await app.waitFor(`return ${documentRoot}.querySelector("h1")?.textContent === "Beside the notes"`);
  } finally {
    await app.close();
  }
});
