// Memory in use (PSS of the program and every process it started, the web
// view's among them, from /proc/PID/smaps_rollup) once the window has shown
// a document and gone quiet:
//   memory-pss-tour         ours with the tour against a bare window
//   memory-pss-1mb          ours with the 1 MB mixed document against a bare window
//   memory-pss-1mb-naive    the same against the naive viewer showing that document
// Usage: node bench/memory.mjs OURS BARE TOUR
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { mixedDocument } from './lib/documents.mjs';
import { naivePage } from './lib/naive.mjs';
import { settle, startUntilTitle, treePss } from './lib/programs.mjs';

const [ours, bare, tour] = process.argv.slice(2);
const rounds = Number(process.env.BENCH_ROUNDS || 3);
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

const work = mkdtempSync(join(tmpdir(), 'quillmere-memory-'));
const big = join(work, 'big.md');
const bigText = mixedDocument(1024 * 1024);
writeFileSync(big, bigText);
const naive = await naivePage(bigText);

async function pss(prefix, command, args) {
  const data = mkdtempSync(join(work, 'data-'));
  const program = await startUntilTitle(prefix, command, args, { env: { XDG_DATA_HOME: data }, hold: true, timeout: 300_000 });
  try {
    await settle(program.pid);
    return treePss(program.pid);
  } finally {
    await program.stop();
  }
}

const bareWindow = ['bare ready', bare, []];
const cases = [
  ['memory-pss-tour', [`${tour.split('/').pop()} — Quillmere`, ours, [tour]], bareWindow],
  ['memory-pss-1mb', ['big.md — Quillmere', ours, [big]], bareWindow],
  ['memory-pss-1mb-naive', ['big.md — Quillmere', ours, [big]], ['result ', bare, [naive]]],
];
try {
  const seen = new Map();
  for (const [name, oursRun, baseRun] of cases) {
    const measure = async (run) => {
      const key = JSON.stringify(run);
      if (!seen.has(key)) {
        const values = [];
        for (let round = 0; round < rounds; round += 1) values.push(await pss(...run));
        seen.set(key, median(values));
      }
      return seen.get(key);
    };
    const a = await measure(oursRun);
    const b = await measure(baseRun);
    console.log(`${name}: ratio ${(a / b).toFixed(2)} (ours ${a.toFixed(0)} MB, baseline ${b.toFixed(0)} MB)`);
  }
} finally {
  rmSync(work, { recursive: true, force: true });
}
