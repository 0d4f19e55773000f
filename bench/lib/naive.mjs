// The naive viewer in a bare WebKitGTK window: markdown-it with the same
// plugins and highlighting, innerHTML, layout, one frame. Its times are the
// baselines of the render and start-up benchmarks.
import { execFile } from 'node:child_process';
import { copyFileSync, mkdirSync, mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { promisify } from 'node:util';

const run = promisify(execFile);
const here = dirname(fileURLToPath(import.meta.url));
const pageModules = resolve(here, '../../page/node_modules');
export const bareBinary = resolve(process.env.QUILLMERE_BARE || join(here, '../../build/bench/bare_webview'));

let bundle;
// The viewer script, bundled once per run from the page's own packages with
// the page's own bundler. The entry is copied below page/node_modules so that
// its bare imports resolve to the page's packages.
async function viewerScript() {
  if (!bundle) {
    const { build } = await import(pathToFileURL(join(pageModules, 'vite/dist/node/index.js')).href);
    const entryFolder = join(pageModules, '.quillmere-naive');
    mkdirSync(entryFolder, { recursive: true });
    copyFileSync(join(here, '../naive/viewer.js'), join(entryFolder, 'viewer.js'));
    const folder = mkdtempSync(join(tmpdir(), 'quillmere-naive-'));
    await build({
      configFile: false,
      logLevel: 'warn',
      root: entryFolder,
      build: {
        lib: { entry: join(entryFolder, 'viewer.js'), formats: ['iife'], name: 'naiveViewer', fileName: () => 'viewer.js' },
        outDir: folder,
        emptyOutDir: false,
        minify: true,
      },
    });
    bundle = join(folder, 'viewer.js');
  }
  return bundle;
}

// Writes a page that shows text the naive way; returns its path.
export async function naivePage(text, title = 'naive') {
  const script = await viewerScript();
  const folder = mkdtempSync(join(tmpdir(), 'quillmere-naive-page-'));
  const css = pathToFileURL(join(pageModules, 'katex/dist/katex.min.css')).href;
  writeFileSync(join(folder, 'source.js'), `window.benchSource = ${JSON.stringify(text)};\n`);
  writeFileSync(join(folder, 'index.html'), `<!doctype html><meta charset="utf-8"><title>${title}</title>
<link rel="stylesheet" href="${css}">
<div id="content"></div>
<script src="source.js"></script>
<script src="${pathToFileURL(script).href}"></script>
`);
  return join(folder, 'index.html');
}

// The same settings the driver gives the real program.
export const webViewEnv = { WEBKIT_DISABLE_COMPOSITING_MODE: '1' };

// Renders text in the bare window once; { complete, firstScreen, stall } in ms.
export async function naiveRender(page) {
  const { stdout } = await run(bareBinary, [page, '--report'], {
    env: { ...process.env, ...webViewEnv },
    timeout: 600_000,
    maxBuffer: 1024 * 1024,
  });
  return JSON.parse(stdout.trim().split('\n').pop());
}
