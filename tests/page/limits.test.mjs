// Bounds that keep huge documents from tying the page up.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { launchBrowser, openViewer, pageReady, renderMarkdown } from './harness.mjs';

let browser;
before(async () => { browser = await launchBrowser(); });
after(() => browser?.close());

test('a code block beyond 256 KB is shown plain, a smaller one highlighted', async () => {
  const viewer = await openViewer(browser);
  try {
    const { page } = viewer;
    await pageReady(page);
    const line = 'const value = compute(1); // a comment\n';
    const small = line.repeat(Math.floor((256 * 1024) / line.length));
    const large = line.repeat(Math.ceil((256 * 1024) / line.length) + 1);
    await renderMarkdown(page, `\`\`\`js\n${small}\`\`\`\n\n\`\`\`js\n${large}\`\`\`\n`, 'code.md', { timeout: 60_000 });
    const spans = await page.$$eval('#content pre code', (blocks) => blocks.map((b) => b.querySelectorAll('span').length));
    assert.ok(spans[0] > 0, 'the smaller block is highlighted');
    assert.equal(spans[1], 0);
    assert.equal(await page.$eval('#content pre:nth-of-type(2) code', (c) => c.className), 'language-js');
  } finally {
    await viewer.close();
  }
});
