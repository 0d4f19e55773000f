// The About dialog and the browser hand-off in the real program.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { launchApp, makeHome, repoRoot } from './driver.mjs';

// A home in which every program the system knows for web addresses is
// hidden, so that the host's attempt to open the product website fails the
// same way on every machine and never starts a browser that would visit it.
function homeWithoutBrowsers() {
  const home = makeHome();
  const applications = join(home, '.local/share/applications');
  mkdirSync(applications, { recursive: true });
  for (const scheme of ['http', 'https']) {
    let listed = '';
    try {
      listed = execFileSync('gio', ['mime', `x-scheme-handler/${scheme}`], { encoding: 'utf8' });
    } catch {
      // No program is registered for the scheme.
    }
    for (const id of new Set(listed.match(/[\w.+-]+\.desktop/g) ?? [])) {
      writeFileSync(join(applications, id), '[Desktop Entry]\nType=Application\nName=Hidden\nHidden=true\n');
    }
  }
  return home;
}

const changelog = readFileSync(join(repoRoot, 'CHANGELOG.md'), 'utf8');
const releaseDate = /^## \[0\.3\.0\] - (\d{4}-\d{2}-\d{2})/m.exec(changelog)[1];

describe('About and updates', () => {
  let app;
  let home;
  before(async () => {
    home = homeWithoutBrowsers();
    app = await launchApp({ home });
    await app.waitFor('return document.readyState === "complete"');
  });
  after(async () => {
    await app?.close();
    if (home) rmSync(home, { recursive: true, force: true });
  });

  test('the dialog names the version and its release date from the changelog', async () => {
    await app.click('#about');
    const line = await app.waitFor(
      'const d = document.getElementById("about-dialog"); return d.open && document.getElementById("about-version").textContent');
    assert.equal(line, `Version 0.3.0 · released ${releaseDate}`);
    assert.equal(await app.execute('return document.getElementById("about-icon").naturalWidth > 0'), true);
    await app.click('#about-close');
    await app.waitFor('return !document.getElementById("about-dialog").open');
  });

  test('an address outside the product website is refused by the host', async () => {
    const reply = await app.invoke('opener.open_url', { url: 'https://elsewhere.example/download' });
    assert.deepEqual(reply, {
      status: 400,
      body: JSON.stringify('Not allowed to open url https://elsewhere.example/download'),
    });
  });

  test('an offer whose download cannot be opened ends in the error toast', async () => {
    // The announcement names an address elsewhere; the page falls back to the
    // product website, and whatever the host answers is shown in the toast.
    await app.execute(`
      const original = window.fetch;
      window.fetch = (url, init) => String(url).endsWith('/latest.json')
        ? Promise.resolve(new Response(JSON.stringify({ version: '9.9.9', url: 'https://elsewhere.example/x' }),
            { status: 200, headers: { 'content-type': 'application/json' } }))
        : original(url, init);`);
    await app.click('#about');
    await app.click('#check-updates');
    await app.waitFor('return document.getElementById("update-status").textContent.startsWith("Version 9.9.9 is available.")');
    await app.click('#about-close');
    await app.waitFor('return !document.getElementById("update-bar").hidden');
    await app.click('#update-download');
    const toast = await app.waitFor(
      'const t = document.getElementById("toast"); return !t.hidden && t.classList.contains("error") && t.textContent');
    assert.equal(toast, 'Could not open the browser: Operation not supported');
  });
});
