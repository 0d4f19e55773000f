// The web view's own ways of leaving the page: its right-click menu, downloads,
// new windows, middle clicks and dropped links. None of them may reach the
// network, write a file or take the page away.
import assert from 'node:assert/strict';
import { execFile, spawn } from 'node:child_process';
import { readdirSync } from 'node:fs';
import { createServer } from 'node:http';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { createInterface } from 'node:readline';
import { promisify } from 'node:util';
import { binary, documentRoot, launchApp, makeFolder, sleep } from './driver.mjs';
import { makePng } from '../page/harness.mjs';

const run = promisify(execFile);
const xdotool = (...args) => run('xdotool', args, { timeout: 5000 });

// A local server that answers everything with a file to download and keeps
// the path of every request it gets.
async function recordingServer() {
  const requests = [];
  const server = createServer((request, response) => {
    requests.push(request.url);
    response.writeHead(200, { 'content-type': 'application/octet-stream', 'content-disposition': 'attachment' });
    response.end('downloaded bytes');
  });
  await new Promise((done) => server.listen(0, '127.0.0.1', done));
  return { requests, origin: `http://127.0.0.1:${server.address().port}`, close: () => server.close() };
}

// A session bus of its own, so the accessibility bus that reads menus is
// started for the test and goes with it. An earlier program on the same X
// display may have left the address of its accessibility bus, long gone, on
// the root window, where it would be found before ours.
async function sessionBus() {
  await run('xprop', ['-root', '-remove', 'AT_SPI_BUS'], { timeout: 5000 });
  const daemon = spawn('dbus-daemon', ['--session', '--nofork', '--print-address'], { stdio: ['ignore', 'pipe', 'ignore'] });
  const [address] = await new Promise((done) => createInterface({ input: daemon.stdout }).once('line', (line) => done([line])));
  return { address: address.trim(), close: () => daemon.kill() };
}

// Every file under folder, relative to it.
function filesUnder(folder) {
  return readdirSync(folder, { recursive: true, withFileTypes: true })
    .filter((entry) => entry.isFile())
    .map((entry) => join(entry.parentPath ?? entry.path, entry.name).slice(folder.length + 1))
    .sort();
}

async function viewerWindow() {
  const { stdout } = await xdotool('search', '--onlyvisible', '--classname', 'quillmere');
  return stdout.trim().split('\n').pop();
}

// Moves the pointer onto the middle of the element that selector finds.
async function pointAt(app, selector) {
  const { x, y, top } = await app.execute(`
    const target = ${documentRoot}.querySelector(arguments[0]) ?? document.querySelector(arguments[0]);
    const box = target.getBoundingClientRect();
    return { x: Math.round(box.left + box.width / 2), y: Math.round(box.top + box.height / 2),
             top: window.outerHeight - window.innerHeight };`, selector);
  const window = await viewerWindow();
  await xdotool('windowfocus', '--sync', window).catch(() => {});
  await xdotool('mousemove', '--window', window, String(x), String(y + Math.max(0, top)));
}

describe('the web view keeps to the page', () => {
  let app;
  let dir;
  let server;
  let bus;
  let pid;

  before(async () => {
    server = await recordingServer();
    bus = await sessionBus();
    dir = makeFolder({
      'doc.md': `# Guarded\n\nSome plain words to select.\n\n[a remote file](${server.origin}/linked.bin)\n\n[another page](other.md)\n\n![a picture](pic.png)\n`,
      'other.md': '# Other\n',
      'pic.png': makePng(80, 60),
    });
    app = await launchApp({ args: [join(dir, 'doc.md')], env: { DBUS_SESSION_BUS_ADDRESS: bus.address } });
    await app.waitFor(`return ${documentRoot}.querySelector("h1")?.textContent === "Guarded"`);
    await app.waitFor(`const img = ${documentRoot}.querySelector("img"); return img?.complete && img.naturalWidth > 0`);
    pid = await app.pid();
  });
  after(async () => {
    await app?.close();
    server?.close();
    bus?.close();
  });

  // Marks the loaded page, so a reload or a navigation shows as the mark gone.
  const markPage = () => app.execute('window.__kept = true;');
  async function assertStillThePage() {
    await sleep(1500);
    assert.equal(await app.url(), 'quillmere://app/index.html');
    assert.equal(await app.execute('return window.__kept === true'), true);
    assert.equal(await app.execute(`return ${documentRoot}.querySelector("h1")?.textContent`), 'Guarded');
    assert.deepEqual(server.requests, []);
    assert.deepEqual(filesUnder(app.home).filter((name) => !name.startsWith('.local/share/app.quillmere') && name !== '.config/mimeapps.list'), []);
  }

  // What the right-click menu offers on each kind of target.
  const menus = [
    { target: 'a link to the web', select: null, point: 'a[href^="http"]', items: ['Copy Link Location'] },
    { target: 'a link to a file', select: null, point: 'a[href="other.md"]', items: ['Copy Link Location'] },
    { target: 'a picture', select: null, point: 'img', items: [] },
    { target: 'selected text', select: 'p', point: 'p', items: ['Copy'] },
    { target: 'the empty page', select: null, point: '#toolbar #filename', items: [] },
  ];
  for (const { target, select, point, items } of menus) {
    test(`the menu on ${target} offers only ${JSON.stringify(items)}`, async () => {
      await markPage();
      await app.execute('getSelection().removeAllRanges()');
      await pointAt(app, point);
      // The document lives in a shadow root; select as a reader does, with the mouse.
      if (select) await xdotool('click', '--repeat', '3', '1');
      await xdotool('click', '3');
      const shown = await run(join(binary, '..', 'menu_items'), [String(pid)], {
        env: { ...process.env, DBUS_SESSION_BUS_ADDRESS: bus.address }, timeout: 15000,
      }).then(({ stdout }) => stdout.split('\n').filter(Boolean), () => []);
      await xdotool('key', 'Escape');
      assert.deepEqual(shown, items);
    });
  }

  // Ways a page script could start a download, a navigation or a window.
  const scripted = [
    ['a link with the download attribute', `const a = document.createElement('a');
      a.href = arguments[0] + '/attribute.bin'; a.download = 'x.bin'; document.body.append(a); a.click(); a.remove();`],
    ['a link to the web clicked by script', `const a = document.createElement('a');
      a.href = arguments[0] + '/clicked'; document.body.append(a); a.click(); a.remove();`],
    ['an address assigned to location', `setTimeout(() => { location.href = arguments[0] + '/assigned'; }, 0);`],
    ['a new window', `window.open(arguments[0] + '/window');`],
    ['a form sent elsewhere', `const f = document.createElement('form'); f.method = 'get';
      f.action = arguments[0] + '/form'; document.body.append(f); f.submit(); f.remove();`],
    ['a page-origin file served as a download', `const a = document.createElement('a');
      a.href = '/index.html'; a.download = 'page.html'; document.body.append(a); a.click(); a.remove();`],
  ];
  for (const [name, script] of scripted) {
    test(`${name} neither loads nor saves anything`, async () => {
      await markPage();
      await app.execute(script, server.origin);
      await assertStillThePage();
    });
  }

  test('a middle click on a web link opens nothing', async () => {
    await markPage();
    await pointAt(app, 'a[href^="http"]');
    await xdotool('click', '2');
    await assertStillThePage();
  });

  test('a web link dropped onto the view is not followed', async () => {
    await markPage();
    const source = spawn(join(binary, '..', 'drag_source'), ['1040', '40', `${server.origin}/dropped`], { stdio: 'ignore' });
    try {
      await sleep(1500);
      const steps = [['1100', '100'], ['1080', '120'], ['900', '300'], ['600', '400'], ['500', '420']];
      await xdotool('mousemove', ...steps[0], 'mousedown', '1');
      for (const step of steps.slice(1)) {
        await xdotool('mousemove', ...step);
        await sleep(150);
      }
      await xdotool('mouseup', '1');
      await assertStillThePage();
    } finally {
      source.kill();
    }
  });
});
