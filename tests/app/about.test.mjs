// The About dialog and the browser hand-off in the real program.
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { launchApp, makeHome, repoRoot } from './driver.mjs';

const changelog = readFileSync(join(repoRoot, 'CHANGELOG.md'), 'utf8');
const releaseDate = /^## \[0\.3\.0\] - (\d{4}-\d{2}-\d{2})/m.exec(changelog)[1];

// A home whose desktop knows no web browser: the hand-off to the browser then
// fails in the host, and no test ever starts a real browser on the website.
function homeWithoutBrowser() {
  const home = makeHome();
  const schemes = ['x-scheme-handler/http', 'x-scheme-handler/https'];
  const handlers = new Set();
  for (const folder of ['/usr/share/applications', '/usr/local/share/applications']) {
    const cache = join(folder, 'mimeinfo.cache');
    if (!existsSync(cache)) continue;
    for (const line of readFileSync(cache, 'utf8').split('\n')) {
      const [scheme, names = ''] = line.split('=');
      if (schemes.includes(scheme)) names.split(';').filter(Boolean).forEach((name) => handlers.add(name));
    }
  }
  const removed = schemes.map((scheme) => `${scheme}=${[...handlers].join(';')};`).join('\n');
  mkdirSync(join(home, '.config'), { recursive: true });
  writeFileSync(join(home, '.config/mimeapps.list'), `[Removed Associations]\n${removed}\n`);
  return home;
}

describe('About and updates', () => {
  let app;
  before(async () => {
    app = await launchApp({ home: homeWithoutBrowser() });
    await app.waitFor('return document.readyState === "complete"');
  });
  after(() => app?.close());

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
    assert.match(toast, /^Could not open the browser: .+/);
  });
});
