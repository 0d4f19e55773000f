// Drives the real program under Xvfb through WebKitWebDriver. The test build
// lets the driver take the window over when QUILLMERE_AUTOMATION is set.
import { execFile, spawn } from 'node:child_process';
import {
  existsSync, mkdtempSync, mkdirSync, readdirSync, readFileSync, rmSync, statSync, writeFileSync,
} from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { promisify } from 'node:util';
import { fileURLToPath } from 'node:url';

const run = promisify(execFile);
const here = dirname(fileURLToPath(import.meta.url));
export const repoRoot = resolve(here, '../..');
export const binary = process.env.QUILLMERE_BIN || join(repoRoot, 'build/test/quillmere');

export const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

// Under Wayland (tools/test-wayland.sh) there is no xdotool; the compositor logs
// the protocol instead, and the title is what the program last asked for.
const westonLog = process.env.QUILLMERE_WESTON_LOG;
export const onWayland = Boolean(westonLog);
// Test options for checks that drive the X server directly, and for checks of
// what the program asks of a Wayland compositor.
export const needsX11 = { skip: onWayland && 'needs X11 tools (xdotool)' };
export const needsWayland = { skip: !onWayland && 'runs under Wayland only (tools/test-wayland.sh)' };

// The title of the first top-level window opened after `offset` in the log:
// the program's main window (its dialogs come later).
export function waylandTitle(log, offset) {
  const text = readFileSync(log).subarray(offset).toString('utf8');
  const calls = [...text.matchAll(/client (\w+) rq xdg_toplevel@(\d+)\.set_title\("(.*)"\)$/gm)];
  if (calls.length === 0) return '';
  const window = calls[0][1] + '@' + calls[0][2];
  return calls.filter((call) => call[1] + '@' + call[2] === window).pop()[3];
}
// The rendered document lives in a shadow root of #content: page scripts of
// the tests reach it through this expression (an empty fragment until the
// page script has made it).
export const documentRoot = '(document.getElementById("content")?.shadowRoot ?? document.createDocumentFragment())';

function freePort() {
  return new Promise((done, fail) => {
    const server = createServer();
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => done(port));
    });
    server.on('error', fail);
  });
}

// A folder with the given files; values are strings or Buffers.
export function makeFolder(files = {}) {
  const dir = mkdtempSync(join(tmpdir(), 'quillmere-app-'));
  for (const [name, content] of Object.entries(files)) {
    const full = join(dir, name);
    mkdirSync(dirname(full), { recursive: true });
    writeFileSync(full, content);
  }
  return dir;
}

// A home folder of its own, so local storage starts empty unless a test
// hands the same home to a second run.
export function makeHome() {
  return mkdtempSync(join(tmpdir(), 'quillmere-home-'));
}

// Desktop entries that would take an address from the program. Tests take them
// away in the home's mimeapps.list, so that nothing a test does can start a
// browser on the real website, whatever is installed on the machine.
function removedAddressHandlers() {
  const folders = [...(process.env.XDG_DATA_DIRS || '/usr/local/share:/usr/share').split(':')]
    .map((dir) => join(dir, 'applications'))
    .filter(existsSync);
  const handlers = { 'x-scheme-handler/http': new Set(), 'x-scheme-handler/https': new Set() };
  for (const folder of folders) {
    for (const name of readdirSync(folder).filter((file) => file.endsWith('.desktop'))) {
      const types = /^MimeType=(.*)$/m.exec(readFileSync(join(folder, name), 'utf8'))?.[1].split(';') ?? [];
      for (const type of types) handlers[type]?.add(name);
    }
  }
  return ['[Removed Associations]',
    ...Object.entries(handlers).map(([type, names]) => `${type}=${[...names].join(';')};`), ''].join('\n');
}

class WebDriverError extends Error {}

export async function launchApp({ args = [], cwd = repoRoot, home = makeHome(), env = {} } = {}) {
  mkdirSync(join(home, '.config'), { recursive: true });
  writeFileSync(join(home, '.config/mimeapps.list'), removedAddressHandlers());
  const port = await freePort();
  const logOffset = westonLog ? statSync(westonLog).size : 0;
  const driver = spawn('WebKitWebDriver', [`--port=${port}`], {
    cwd,
    env: {
      ...process.env,
      QUILLMERE_AUTOMATION: '1',
      HOME: home,
      XDG_DATA_HOME: join(home, '.local/share'),
      // Shared between runs: a fresh cache folder would rebuild the font cache each time.
      XDG_CACHE_HOME: join(tmpdir(), 'quillmere-test-cache'),
      XDG_CONFIG_HOME: join(home, '.config'),
      // Software rendering under Xvfb: less memory and fewer warnings.
      WEBKIT_DISABLE_COMPOSITING_MODE: '1',
      ...env,
    },
    stdio: ['ignore', 'ignore', 'pipe'],
  });
  let driverLog = '';
  driver.stderr.on('data', (chunk) => { driverLog = (driverLog + chunk).slice(-20000); });

  const base = `http://127.0.0.1:${port}`;
  async function call(method, path, body) {
    const response = await fetch(base + path, {
      method,
      headers: { 'content-type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const reply = await response.json();
    if (!response.ok) {
      throw new WebDriverError(`${method} ${path}: ${reply.value?.error}: ${reply.value?.message}`);
    }
    return reply.value;
  }

  let session;
  for (let attempt = 0; ; attempt += 1) {
    try {
      session = await call('POST', '/session', {
        capabilities: { alwaysMatch: { 'webkitgtk:browserOptions': { binary, args } } },
      });
      break;
    } catch (error) {
      if (attempt > 40) {
        driver.kill();
        throw new Error(`the program did not start under WebDriver: ${error.message}\n${driverLog}`);
      }
      await sleep(250);
    }
  }
  const id = session.sessionId;
  const at = (path) => `/session/${id}${path}`;

  const app = {
    home,
    get log() { return driverLog; },
    // Runs a function body in the page and returns its JSON result.
    execute: (script, ...scriptArgs) => call('POST', at('/execute/sync'), { script, args: scriptArgs }),
    // The last argument of the script is the callback that ends it.
    executeAsync: (script, ...scriptArgs) => call('POST', at('/execute/async'), { script, args: scriptArgs }),
    url: () => call('GET', at('/url')),
    screenshot: async (file) => {
      const data = await call('GET', at('/screenshot'));
      writeFileSync(file, Buffer.from(data, 'base64'));
    },
    // Calls the host over the bridge from inside the page, as the page does.
    invoke: (name, args = {}) => app.executeAsync(
      `const [name, args, done] = arguments;
       fetch('ipc://localhost/' + name, { method: 'POST', body: JSON.stringify(args),
         headers: { 'content-type': 'application/json' } })
         .then(async (r) => done({ status: r.status, body: await r.text() }),
               (e) => done({ status: 0, body: String(e) }));`,
      name, args),
    async waitFor(script, { timeout = 15000, interval = 100 } = {}, ...scriptArgs) {
      const deadline = Date.now() + timeout;
      let last;
      for (;;) {
        last = await app.execute(script, ...scriptArgs);
        if (last) return last;
        if (Date.now() > deadline) throw new Error(`timed out waiting for: ${script} (last: ${JSON.stringify(last)})`);
        await sleep(interval);
      }
    },
    async click(selector) {
      const element = await call('POST', at('/element'), { using: 'css selector', value: selector });
      const key = Object.keys(element)[0];
      await call('POST', at(`/element/${element[key]}/click`), {});
    },
    // What the program asked of the Wayland compositor since it started.
    compositorLog: () => (westonLog ? readFileSync(westonLog).subarray(logOffset).toString('utf8') : ''),
    // A real left click at a point of the web view (CSS pixels).
    async clickAt(x, y) {
      await call('POST', at('/actions'), {
        actions: [{
          type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' },
          actions: [
            { type: 'pointerMove', x, y, origin: 'viewport' },
            { type: 'pointerDown', button: 0 },
            { type: 'pointerUp', button: 0 },
          ],
        }],
      });
      await call('DELETE', at('/actions'));
    },
    // Real key presses: the keys are held down in order and let go in
    // reverse, like a chord (WebDriver key values, e.g. "\uE00A" for Alt).
    async pressKeys(...keys) {
      await call('POST', at('/actions'), {
        actions: [{
          type: 'key', id: 'keyboard',
          actions: [...keys.map((value) => ({ type: 'keyDown', value })),
            ...[...keys].reverse().map((value) => ({ type: 'keyUp', value }))],
        }],
      });
      await call('DELETE', at('/actions'));
    },
    // A real click on the first element of the rendered document that
    // matches selector.
    async clickInDocument(selector) {
      const element = await app.execute(`return ${documentRoot}.querySelector(arguments[0])`, selector);
      if (!element) throw new Error(`nothing in the document matches ${selector}`);
      const key = Object.keys(element)[0];
      await call('POST', at(`/element/${element[key]}/click`), {});
    },
    // The window's title, as the desktop shows it.
    async windowTitle() {
      if (westonLog) return waylandTitle(westonLog, logOffset);
      const { stdout } = await run('xdotool', ['search', '--classname', 'quillmere', 'getwindowname', '%@']);
      return stdout.trim().split('\n').pop();
    },
    async waitForWindowTitle(expected, timeout = 10000) {
      const deadline = Date.now() + timeout;
      let title = '';
      while (Date.now() < deadline) {
        title = await app.windowTitle().catch(() => '');
        if (title === expected) return title;
        await sleep(100);
      }
      throw new Error(`window title stayed ${JSON.stringify(title)}, expected ${JSON.stringify(expected)}`);
    },
    async close() {
      const pid = await app.pid().catch(() => 0);
      try {
        await call('DELETE', at(''));
      } catch {
        // The program may already have gone.
      }
      driver.kill();
      await new Promise((done) => {
        if (driver.exitCode !== null) return done();
        driver.once('exit', done);
        setTimeout(done, 3000);
      });
      // A session that ended badly can leave the program behind.
      if (pid) {
        try { process.kill(pid, 'SIGKILL'); } catch { /* already gone */ }
      }
    },
    removeHome: () => rmSync(home, { recursive: true, force: true }),
    // The program's process id (the driver's child).
    async pid() {
      const { stdout } = await run('pgrep', ['-P', String(driver.pid)]);
      return Number(stdout.trim().split(/\s+/)[0]);
    },
  };
  return app;
}
