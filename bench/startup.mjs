// Start-up in the real program against a bare WebKitGTK window, each from
// exec to a window title that a page script sets, watched through X events
// (bench/tools/title_wait, no process per poll):
//   startup-to-script-tour          ours showing the tour (its title is set
//                                   once it is rendered) against a bare window
//                                   whose static page sets its title
//   startup-to-first-screen-readme  ours showing a 20 KB README against the
//                                   naive viewer (bench/naive) showing it
//   startup-script-size             what the page loads before its first
//                                   render (the page, its start-up script and
//                                   style sheet) against all of the page's
//                                   scripts, most of which load when needed
// Usage: node bench/startup.mjs OURS BARE TOUR (QUILLMERE_PAGE_DIST: the built page)
import { mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { brotliCompressSync } from 'node:zlib';
import { mixedDocument } from './lib/documents.mjs';
import { naivePage } from './lib/naive.mjs';
import { startUntilTitle } from './lib/programs.mjs';

const [ours, bare, tour] = process.argv.slice(2);

// The start-up files are those index.html names itself; chunks that scripts
// import later (the worker, the exporter, diagrams) are not among them.
function startupSize(dist) {
  const html = readFileSync(join(dist, 'index.html'));
  const named = [...html.toString().matchAll(/(?:src|href)="\/(assets\/[^"]+)"/g)].map((m) => m[1]);
  const files = [html, ...named.map((name) => readFileSync(join(dist, name)))];
  const bytes = files.reduce((sum, file) => sum + file.length, 0);
  const compressed = files.reduce((sum, file) => sum + brotliCompressSync(file).length, 0);
  const script = named.filter((name) => name.endsWith('.js')).reduce((sum, name) => sum + readFileSync(join(dist, name)).length, 0);
  const scripts = readdirSync(join(dist, 'assets')).filter((name) => name.endsWith('.js'));
  const allScripts = scripts.reduce((sum, name) => sum + readFileSync(join(dist, 'assets', name)).length, 0);
  console.log(`startup-script-size: ratio ${(bytes / allScripts).toFixed(3)} (ours ${bytes} B, ${compressed} B compressed, of it ${script} B script, baseline ${allScripts} B of scripts in all)`);
}
if (process.env.QUILLMERE_PAGE_DIST) startupSize(process.env.QUILLMERE_PAGE_DIST);
const rounds = Number(process.env.BENCH_ROUNDS || 7);
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

const work = mkdtempSync(join(tmpdir(), 'quillmere-startup-'));
const readme = join(work, 'README.md');
const readmeText = mixedDocument(20 * 1024);
writeFileSync(readme, readmeText);
const naive = await naivePage(readmeText);

const cases = [
  ['startup-to-script-tour', [`${tour.split('/').pop()} — Quillmere`, ours, [tour]], ['bare ready', bare, []]],
  ['startup-to-first-screen-readme', ['README.md — Quillmere', ours, [readme]], ['result ', bare, [naive]]],
];
try {
  for (const [name, oursRun, bareRun] of cases) {
    const times = { ours: [], bare: [] };
    for (let round = 0; round < rounds; round += 1) {
      // A fresh data folder each time: no local storage from an earlier round.
      // The cache stays: a fresh one would rebuild the font cache.
      for (const [side, [prefix, command, args]] of [['ours', oursRun], ['bare', bareRun]]) {
        const data = mkdtempSync(join(work, 'data-'));
        const { ms } = await startUntilTitle(prefix, command, args, { env: { XDG_DATA_HOME: data } });
        times[side].push(ms);
      }
    }
    const a = median(times.ours);
    const b = median(times.bare);
    console.log(`${name}: ratio ${(a / b).toFixed(2)} (ours ${a.toFixed(0)} ms, baseline ${b.toFixed(0)} ms)`);
  }
} finally {
  rmSync(work, { recursive: true, force: true });
}
