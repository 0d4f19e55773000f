// What a run leaves in the user's home: the program's own data and cache
// folders, and a few files of the desktop's libraries that the program does
// not own. Nothing of the web view's sandbox, and no recently-used list on a
// desktop that had none.
import assert from 'node:assert/strict';
import { readdirSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';
import { documentRoot, launchApp, makeFolder, makeHome } from './driver.mjs';

// Written by libraries below the program, each for its own reasons.
const othersFiles = [
  /^\.cache\/fontconfig\//, // fontconfig's font cache
  /^\.cache\/mesa_shader_cache\//, // Mesa's compiled shaders
  /^\.cache\/dconf\/user$/, // dconf's client state, written when GSettings is read
  /^\.cache\/at-spi\//, // the accessibility bus's address
  /^\.cache\/webkitgtk\/at-spi-bus$/, // WebKit's pointer to that bus for the sandbox
  /^\.dbus\/session-bus\//, // D-Bus autolaunch without a session bus
  /^\.config\/mimeapps\.list$/, // the test driver's: no browser may start
];
const ours = [/^\.local\/share\/app\.quillmere\.Quillmere\//, /^\.cache\/app\.quillmere\.Quillmere\//];

test('a run leaves only its own folders and the libraries\' files in the home folder', async () => {
  const dir = makeFolder({ 'a.md': '# Home check\n' });
  const home = makeHome();
  // Twice: leftovers would pile up per start.
  for (let run = 0; run < 2; run += 1) {
    const app = await launchApp({ args: [join(dir, 'a.md')], home, env: { XDG_CACHE_HOME: join(home, '.cache') } });
    try {
      await app.waitFor(`return ${documentRoot}.querySelector("h1")?.textContent === "Home check"`);
    } finally {
      await app.close();
    }
  }
  // The program ends on its own once the driver lets go; give it the moment.
  await new Promise((done) => setTimeout(done, 1000));
  const files = readdirSync(home, { recursive: true, withFileTypes: true })
    .filter((entry) => !entry.isDirectory())
    .map((entry) => join(entry.parentPath ?? entry.path, entry.name).slice(home.length + 1));
  const unexpected = files.filter((name) => ![...ours, ...othersFiles].some((pattern) => pattern.test(name)));
  assert.deepEqual(unexpected, []);
  assert.ok(files.some((name) => ours[0].test(name)), 'local storage is kept in the program\'s data folder');
});
