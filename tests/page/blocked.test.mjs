// What was blocked: the toolbar says how many remote pictures and other
// resources the open document names, and its list shows their addresses.
// Nothing on the list is ever requested.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { imagesSettled, launchBrowser, makePng, openViewer, renderMarkdown } from './harness.mjs';

// [what, Markdown, toolbar text ('' when hidden), addresses listed]
const cases = [
  ['three remote pictures, one of them twice, and a local one',
    '![a](https://example.com/a.png) ![b](http://example.org/b.gif)\n\n![local](pic.png)\n\n'
      + '<img src="https://example.com/c.svg" alt="c"> ![again](https://example.com/a.png)\n',
    '3 remote pictures blocked',
    ['https://example.com/a.png', 'http://example.org/b.gif', 'https://example.com/c.svg']],
  ['one picture is singular', '![x](https://example.com/one.png)\n', '1 remote picture blocked', ['https://example.com/one.png']],
  ['links, local and data pictures are not blocked resources',
    '[site](https://example.com) <https://example.org/x.png>\n\n![l](pic.png) ![d](data:image/png;base64,iVBORw0KGgo=)\n',
    '', []],
  ['other resources are named apart from pictures',
    '<video src="https://example.com/v.mp4" poster="https://example.com/p.jpg"></video>\n\n'
      + '<audio src="//cdn.example.com/a.ogg"></audio>\n\n![x](https://example.com/x.png)\n',
    '2 remote pictures and 2 other remote resources blocked',
    ['https://example.com/p.jpg', 'https://example.com/x.png', 'https://example.com/v.mp4', '//cdn.example.com/a.ogg']],
  ['a resource that is not a picture alone',
    '<audio src="https://example.com/a.ogg"></audio>\n', '1 remote resource blocked', ['https://example.com/a.ogg']],
  ['every address of a srcset and of an SVG picture',
    '<img src="pic.png" srcset="https://example.com/1x.png 1x, https://example.com/2x.png 2x">\n\n'
      + '<svg><image href="https://example.com/s.png"/></svg>\n',
    '3 remote pictures blocked',
    ['https://example.com/1x.png', 'https://example.com/2x.png', 'https://example.com/s.png']],
];

describe('what was blocked', () => {
  let browser;
  let viewer;
  before(async () => {
    browser = await launchBrowser();
    viewer = await openViewer(browser, { files: { 'pic.png': makePng(2, 2) } });
  });
  after(async () => {
    await viewer?.close();
    await browser?.close();
  });

  const toolbar = () => viewer.page.evaluate(() => {
    const button = document.getElementById('blocked');
    return button.hidden ? '' : button.textContent;
  });

  for (const [what, markdown, label, addresses] of cases) {
    it(what, async () => {
      await renderMarkdown(viewer.page, markdown);
      await imagesSettled(viewer.page);
      assert.equal(await toolbar(), label);
      if (label !== '') {
        await viewer.page.click('#blocked');
        const shown = await viewer.page.evaluate(() => ({
          open: document.getElementById('blocked-dialog').open,
          list: document.getElementById('blocked-list').value,
          selected: window.getSelection().toString() || document.getElementById('blocked-list').selectionEnd,
        }));
        assert.equal(shown.open, true);
        assert.deepEqual(shown.list.split('\n'), addresses);
        await viewer.page.click('#blocked-close');
        assert.equal(await viewer.page.evaluate(() => document.getElementById('blocked-dialog').open), false);
      }
      // Refused before any request left the page.
      assert.deepEqual(viewer.host.stray, []);
    });
  }

  it('the next document replaces the count, and the Copy button copies the list', async () => {
    await renderMarkdown(viewer.page, '![a](https://example.com/a.png) ![b](https://example.com/b.png)\n');
    assert.equal(await toolbar(), '2 remote pictures blocked');
    await viewer.page.click('#blocked');
    await viewer.page.click('#blocked-copy');
    await viewer.page.waitForFunction(() => document.getElementById('blocked-copied').textContent !== '');
    const status = await viewer.page.evaluate(() => document.getElementById('blocked-copied').textContent);
    assert.ok(['Copied', 'Select the addresses and copy them with Ctrl+C'].includes(status), status);
    await viewer.page.keyboard.press('Escape');
    await renderMarkdown(viewer.page, '# Nothing remote\n');
    assert.equal(await toolbar(), '');
  });
});
