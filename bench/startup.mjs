// Time from exec to the page script having run (seen as the window title it
// sets), for Quillmere opening a document against a bare WebKitGTK window
// loading a static page. Needs a display (bench/run starts Xvfb).
import { execFile, spawn } from 'node:child_process';
import { mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { promisify } from 'node:util';

const run = promisify(execFile);
const [ours, bare, sample] = process.argv.slice(2);
const rounds = Number(process.env.BENCH_ROUNDS || 5);

async function timeToTitle(command, args, title, env) {
  const started = process.hrtime.bigint();
  const child = spawn(command, args, { stdio: 'ignore', env: { ...process.env, ...env } });
  try {
    for (;;) {
      const found = await run('xdotool', ['search', '--name', `^${title}$`]).then(() => true, () => false);
      if (found) return Number(process.hrtime.bigint() - started) / 1e6;
      if (Number(process.hrtime.bigint() - started) > 30e9) throw new Error(`${command} never showed "${title}"`);
    }
  } finally {
    child.kill();
    await new Promise((done) => child.once('exit', done));
  }
}

const median = (values) => values.sort((a, b) => a - b)[Math.floor(values.length / 2)];
const oursTimes = [];
const bareTimes = [];
for (let round = 0; round < rounds; round += 1) {
  // A fresh home each time: no warm caches from an earlier round.
  const home = mkdtempSync(join(tmpdir(), 'quillmere-bench-'));
  // Only the data folder is fresh: a fresh cache would rebuild the font cache.
  const env = { XDG_DATA_HOME: join(home, 'data') };
  const name = sample.split('/').pop();
  oursTimes.push(await timeToTitle(ours, [sample], `${name} — Quillmere`, env));
  bareTimes.push(await timeToTitle(bare, [], 'bare ready', env));
}
const a = median(oursTimes);
const b = median(bareTimes);
console.log(`startup-to-script: ratio ${(a / b).toFixed(2)} (ours ${a.toFixed(0)} ms, baseline ${b.toFixed(0)} ms)`);
