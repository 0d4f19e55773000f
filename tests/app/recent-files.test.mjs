// The desktop's recently-used list belongs to every program: the viewer keeps
// its own files out of it and leaves everyone else's entries as they were.
import assert from 'node:assert/strict';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';
import { answerOpenDialog, saveThroughMenu } from './dialogs.mjs';
import { documentRoot, launchApp, makeFolder, makeHome, sleep } from './driver.mjs';

// Dated yesterday: GTK itself drops entries older than its maximum age.
const yesterday = new Date(Date.now() - 86400000).toISOString();
const othersList = `<?xml version="1.0" encoding="UTF-8"?>
<xbel version="1.0"
      xmlns:bookmark="http://www.freedesktop.org/standards/desktop-bookmarks"
      xmlns:mime="http://www.freedesktop.org/standards/shared-mime-info"
>
  <bookmark href="file:///home/someone/report.odt" added="${yesterday}" modified="${yesterday}" visited="${yesterday}">
    <info>
      <metadata owner="http://freedesktop.org">
        <mime:mime-type type="application/vnd.oasis.opendocument.text"/>
        <bookmark:applications>
          <bookmark:application name="LibreOffice" exec="&apos;soffice %u&apos;" modified="${yesterday}" count="3"/>
        </bookmark:applications>
      </metadata>
    </info>
  </bookmark>
  <bookmark href="file:///home/someone/photo.jpg" added="${yesterday}" modified="${yesterday}" visited="${yesterday}">
    <info>
      <metadata owner="http://freedesktop.org">
        <mime:mime-type type="image/jpeg"/>
        <bookmark:applications>
          <bookmark:application name="Image Viewer" exec="&apos;eog %u&apos;" modified="${yesterday}" count="1"/>
        </bookmark:applications>
      </metadata>
    </info>
  </bookmark>
</xbel>
`;

test('opening, saving a PDF and closing leave the recently-used list as it was', async () => {
  const dir = makeFolder({ 'first.md': '# First\n', 'chosen.md': '# Chosen\n\nOpened through the dialog.\n' });
  const home = makeHome();
  const list = join(home, '.local/share/recently-used.xbel');
  mkdirSync(join(home, '.local/share'), { recursive: true });
  writeFileSync(list, othersList);

  const app = await launchApp({ args: [join(dir, 'first.md')], home });
  try {
    await app.waitFor(`return ${documentRoot}.querySelector("h1")?.textContent === "First"`);
    await app.click('#open');
    await answerOpenDialog(join(dir, 'chosen.md'));
    await app.waitFor(`return ${documentRoot}.querySelector("h1")?.textContent === "Chosen"`);
    const saved = await saveThroughMenu(app, 'pdf', join(dir, 'chosen.pdf'));
    assert.equal(saved.error, false, saved.text);
    // GTK writes the list a moment after a change.
    await sleep(1500);
  } finally {
    await app.close();
  }

  const after = readFileSync(list, 'utf8');
  for (const other of ['file:///home/someone/report.odt', 'file:///home/someone/photo.jpg', 'LibreOffice', 'Image Viewer']) {
    assert.ok(after.includes(other), `${other} is still listed`);
  }
  assert.doesNotMatch(after, /chosen|first|quillmere|Quillmere/);
});
