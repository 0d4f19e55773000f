// The update notice and the About dialog in the page: the start-up check and
// its settings, the manual check, the notice bar and the dialog itself. The
// announcement is served by intercepting the request to the website.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser, openViewer, WEBSITE } from './harness.mjs';

const W = WEBSITE;
const unreachable = 'Could not reach the Quillmere website. Check your internet connection.';
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser?.close(); });

// Opens the viewer with the website answering from `website.answer`:
// an announcement object, {status, body}, or 'hang' for a server that never
// answers. `website.hits` counts the requests.
async function withViewer(options, body) {
  const viewer = await openViewer(browser, options);
  const website = { answer: { version: '0.3.0' }, hits: 0, held: [] };
  await viewer.page.route(`${W}/latest.json`, async (route) => {
    website.hits += 1;
    const { answer } = website;
    if (answer === 'hang') {
      website.held.push(route);
      return;
    }
    const reply = 'status' in answer ? answer : { status: 200, body: JSON.stringify(answer) };
    await route.fulfill({
      status: reply.status,
      headers: { 'content-type': 'application/json', 'access-control-allow-origin': '*' },
      body: reply.body,
    });
  });
  try {
    await body({ ...viewer, website });
  } finally {
    await viewer.close();
  }
}

const bar = (page) => page.evaluate(() => {
  const element = document.getElementById('update-bar');
  return element.hidden ? null : document.getElementById('update-text').textContent;
});

const toast = (page) => page.evaluate(() => {
  const element = document.getElementById('toast');
  return element.hidden ? null : { text: element.textContent, error: element.classList.contains('error') };
});

async function until(condition, what, timeout = 5000) {
  const end = Date.now() + timeout;
  while (!(await condition())) {
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await sleep(20);
  }
}

// Lets the start-up timer fire and waits until its check has run its course.
async function afterStartupCheck(page, website, expectRequest) {
  await page.clock.runFor(4000);
  if (expectRequest) await until(() => website.hits > 0, 'the start-up request');
  // The answer is local; give the page a moment to act on it.
  await sleep(300);
}

async function openAbout(page) {
  await page.click('#about');
  await page.waitForFunction(() => document.getElementById('about-dialog').open);
}

// Presses "Check for updates" and returns the final status line, making sure
// the press really asked the website again.
async function checkNow(page, website) {
  const hits = website.hits;
  await page.click('#check-updates');
  await page.waitForFunction(() => {
    const status = document.getElementById('update-status').textContent;
    return status !== '' && status !== 'Checking…' && !document.getElementById('check-updates').disabled;
  });
  assert.equal(website.hits, hits + 1, 'one request per check');
  return page.$eval('#update-status', (el) => el.textContent);
}

test('a newer version found at start-up shows the bar; Download keeps it, Not now silences the version', async () => {
  await withViewer({ clock: true }, async ({ page, host, website }) => {
    const notes = 'n'.repeat(299) + 'XYZ'.repeat(67);
    website.answer = { version: '0.4.0', notes, url: `${W}/download/0.4.0`, date: '2027-01-01' };
    assert.equal(website.hits, 0, 'no request right at start');
    await afterStartupCheck(page, website, true);
    assert.equal(await bar(page), `Quillmere 0.4.0 is available. ${notes.slice(0, 300)}`);

    await page.click('#update-download');
    await host.waitForReply('opener.open_url');
    assert.deepEqual(host.openedUrls, [`${W}/download/0.4.0`]);
    assert.notEqual(await bar(page), null);

    host.fail('opener.open_url', 'no browser is installed');
    await page.click('#update-download');
    await page.waitForFunction(() => !document.getElementById('toast').hidden);
    assert.deepEqual(await toast(page), { text: 'Could not open the browser: no browser is installed', error: true });
    assert.notEqual(await bar(page), null);

    await page.click('#update-later');
    assert.equal(await bar(page), null);
    assert.equal(await page.evaluate(() => localStorage.getItem('updates.dismissed')), '0.4.0');
  });
});

test('the start-up check honours its settings and stays silent on failure', async () => {
  const newer = { version: '0.4.0' };
  const cases = [
    // [what, viewer options, answer, request expected, bar text or null]
    ['updates.auto off', { storage: { 'updates.auto': 'off' } }, newer, false, null],
    ['updates.auto on', { storage: { 'updates.auto': 'on' } }, newer, true, 'Quillmere 0.4.0 is available.'],
    ['updates.auto of another value', { storage: { 'updates.auto': 'no' } }, newer, true, 'Quillmere 0.4.0 is available.'],
    ['the dismissed version', { storage: { 'updates.dismissed': '0.4.0' } }, newer, true, null],
    ['a version newer than the dismissed one', { storage: { 'updates.dismissed': '0.4.0' } },
      { version: '0.5.0', notes: 'Faster.' }, true, 'Quillmere 0.5.0 is available. Faster.'],
    ['a dismissed string that only compares equal', { storage: { 'updates.dismissed': '0.4' } },
      newer, true, 'Quillmere 0.4.0 is available.'],
    ['no application version', { version: null }, newer, false, null],
    ['the running version', {}, { version: '0.3.0' }, true, null],
    ['a malformed announcement', {}, { version: 'v0.4.0' }, true, null],
    ['a server error', {}, { status: 503, body: '' }, true, null],
  ];
  for (const [what, options, answer, requested, expected] of cases) {
    await withViewer({ ...options, clock: true }, async ({ page, website }) => {
      website.answer = answer;
      await afterStartupCheck(page, website, requested);
      // A busy machine may take longer than the usual moment to show the offer.
      if (expected !== null) await until(async () => (await bar(page)) !== null, `${what}: the bar`).catch(() => {});
      assert.equal(website.hits, requested ? 1 : 0, `${what}: requests`);
      assert.equal(await bar(page), expected, `${what}: bar`);
      assert.equal(await toast(page), null, `${what}: toast`);
    });
  }
});

test('turning the check off in the first seconds still stops the start-up check', async () => {
  await withViewer({ clock: true }, async ({ page, website }) => {
    website.answer = { version: '0.4.0' };
    await openAbout(page);
    assert.equal(await page.isChecked('#auto-updates'), true);
    await page.click('#auto-updates');
    assert.equal(await page.evaluate(() => localStorage.getItem('updates.auto')), 'off');
    await afterStartupCheck(page, website, false);
    assert.equal(website.hits, 0);
    await page.click('#auto-updates');
    assert.equal(await page.evaluate(() => localStorage.getItem('updates.auto')), 'on');
  });
});

test('a manual check reports each outcome and always re-enables its button', async () => {
  await withViewer({ version: '1.9.3', storage: { 'updates.auto': 'off' } }, async ({ page, website }) => {
    await openAbout(page);
    const cases = [
      [{ version: '1.9.3' }, 'You have the latest version.'],
      [{ version: '1.9.2', notes: 'old' }, 'You have the latest version.'],
      [{ version: 'v1.10.0' }, unreachable],
      [{ version: '1.10.0-beta' }, unreachable],
      [{ status: 500, body: '{"version":"2.0.0"}' }, unreachable],
      [{ status: 200, body: 'Service unavailable' }, unreachable],
    ];
    for (const [answer, expected] of cases) {
      website.answer = answer;
      assert.equal(await checkNow(page, website), expected, JSON.stringify(answer));
    }
    assert.equal(await bar(page), null);
  });
});

test('a manual check shows an offer even for the dismissed version, with a Download link', async () => {
  const storage = { 'updates.auto': 'off', 'updates.dismissed': '1.10.0' };
  await withViewer({ version: '1.9.3', storage }, async ({ page, host, website }) => {
    website.answer = { version: '1.10.0', url: 'https://elsewhere.example/setup.exe' };
    await openAbout(page);
    assert.equal(await checkNow(page, website), 'Version 1.10.0 is available. Download');
    assert.equal(await bar(page), 'Quillmere 1.10.0 is available.');
    await page.click('#update-status a');
    await host.waitForReply('opener.open_url');
    assert.deepEqual(host.openedUrls, [`${W}/#download`]);
    assert.equal(await page.evaluate(() => document.getElementById('about-dialog').open), true);
    assert.equal(page.url(), 'http://quillmere.localhost/');
    // The status line starts empty each time the dialog opens.
    await page.keyboard.press('Escape');
    await openAbout(page);
    assert.equal(await page.$eval('#update-status', (el) => el.textContent), '');
    // The version was asked for once, at start.
    assert.equal(host.calls.filter((c) => c.name === 'app.version').length, 1);
  });
});

test('a server that never answers ends the manual check after 8000 ms', async () => {
  await withViewer({ clock: true, storage: { 'updates.auto': 'off' } }, async ({ page, website }) => {
    website.answer = 'hang';
    await openAbout(page);
    await page.click('#check-updates');
    await until(() => website.hits === 1, 'the request');
    const progress = () => page.evaluate(() => ({
      status: document.getElementById('update-status').textContent,
      disabled: document.getElementById('check-updates').disabled,
    }));
    assert.deepEqual(await progress(), { status: 'Checking…', disabled: true });
    await page.clock.runFor(7999);
    assert.deepEqual(await progress(), { status: 'Checking…', disabled: true });
    await page.clock.runFor(1);
    await page.waitForFunction(() => !document.getElementById('check-updates').disabled);
    assert.deepEqual(await progress(), { status: unreachable, disabled: false });
  });
});

test('About shows the version with its release date when the changelog lists it', async () => {
  const cases = [
    ['0.3.0', 'Version 0.3.0 · released 2026-12-16'],
    ['9.9.9', 'Version 9.9.9'],
    ['0.3', 'Version 0.3'],
    [null, 'Version unknown'],
  ];
  for (const [version, expected] of cases) {
    await withViewer({ version, storage: { 'updates.auto': 'off' } }, async ({ page, website }) => {
      await openAbout(page);
      assert.equal(await page.$eval('#about-version', (el) => el.textContent), expected);
      if (version === null) {
        await page.click('#check-updates');
        await page.waitForFunction(() => document.getElementById('update-status').textContent !== '');
        assert.equal(await page.$eval('#update-status', (el) => el.textContent), 'Only works in the installed app.');
        assert.equal(await page.isEnabled('#check-updates'), true);
        assert.equal(website.hits, 0);
      }
    });
  }
});

test('the About dialog shows the icon and closes by backdrop, padding, Close and Escape only', async () => {
  await withViewer({}, async ({ page }) => {
    const isOpen = () => page.evaluate(() => document.getElementById('about-dialog').open);
    await openAbout(page);
    assert.equal(await page.$eval('#about-icon', (img) => img.complete && img.naturalWidth > 0), true);

    const box = await page.locator('#about-dialog').boundingBox();
    const closers = [
      ['the backdrop', () => page.mouse.click(box.x / 2, box.y / 2)],
      ['the dialog padding', () => page.mouse.click(box.x + 4, box.y + box.height / 2)],
      ['Close', () => page.click('#about-close')],
      ['Escape', () => page.keyboard.press('Escape')],
    ];
    for (const [what, close] of closers) {
      for (const inside of ['#about-version', '#about-name', '.about-meta']) {
        await page.click(inside);
        assert.equal(await isOpen(), true, `a click on ${inside} closed the dialog`);
      }
      await close();
      assert.equal(await isOpen(), false, `${what} did not close the dialog`);
      await openAbout(page);
    }
  });
});
