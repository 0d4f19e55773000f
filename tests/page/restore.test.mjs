// After the content process died, the host loads the page with ?restored=1:
// the page says what happened and shows the document it showed before.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { PAGE_ORIGIN, launchBrowser, openViewer, pageReady, renderMarkdown } from './harness.mjs';

let browser;
before(async () => { browser = await launchBrowser(); });
after(() => browser?.close());

test('a restored page reopens the last document and says so once', async () => {
  const viewer = await openViewer(browser);
  try {
    const { page } = viewer;
    await pageReady(page);
    await renderMarkdown(page, '# Before the crash\n', 'kept.md');
    await page.goto(`${PAGE_ORIGIN}/index.html?restored=1`, { waitUntil: 'load' });
    await page.waitForFunction(() => window.__documentRoot().querySelector('h1')?.textContent === 'Before the crash');
    assert.equal(await page.locator('#toast').textContent(), 'The view stopped unexpectedly and was restored.');
    assert.equal(await page.evaluate(() => location.search), '');

    // An ordinary reload afterwards is not a restore.
    await page.reload({ waitUntil: 'load' });
    await pageReady(page);
    assert.equal(await page.locator('#toast').isHidden(), true);
    assert.equal(await page.locator('#content').isHidden(), true);
  } finally {
    await viewer.close();
  }
});

test('after repeated crashes the page shows the failure and restores only when asked', async () => {
  const viewer = await openViewer(browser);
  try {
    const { page } = viewer;
    await pageReady(page);
    await renderMarkdown(page, '# Crashes the view\n', 'bad.md');
    await page.goto(`${PAGE_ORIGIN}/index.html?restored=failed`, { waitUntil: 'load' });
    await pageReady(page);
    const empty = page.locator('#empty');
    assert.match(await empty.textContent(), /stopped unexpectedly several times/);
    assert.equal(await page.locator('#content').isHidden(), true);
    assert.equal(await page.evaluate(() => location.search), '');
    // The document is not opened again on its own.
    await page.waitForTimeout(300);
    assert.equal(await page.locator('#content').isHidden(), true);

    await page.locator('#restore-retry').click();
    await page.waitForFunction(() => window.__documentRoot()?.querySelector('h1')?.textContent === 'Crashes the view');
    assert.equal(await page.locator('#empty').isHidden(), true);
  } finally {
    await viewer.close();
  }
});
