// Reading a 32 MiB Markdown file in the real program: read_markdown through
// the bridge, from the page's call to the text in hand (as page/src/host.js
// takes it), against `cat` of the same file into a pipe. Also the longest time
// the host's thread is held, seen as the wait of a tiny bridge call made right
// after the read, against the 50 ms goal.
import { spawn } from 'node:child_process';
import { rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { performance } from 'node:perf_hooks';
import { launchApp, makeFolder } from '../tests/app/driver.mjs';
import { mixedDocument } from './lib/documents.mjs';

const rounds = Number(process.env.BENCH_ROUNDS || 5);
const size = 32 * 1024 * 1024;
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

const dir = makeFolder({ 'fine.md': '# Fine\n' });
const path = join(dir, 'big.md');
const unit = mixedDocument(256 * 1024);
writeFileSync(path, unit.repeat(Math.ceil(size / unit.length)).slice(0, size));

function cat() {
  return new Promise((done, fail) => {
    const started = performance.now();
    const child = spawn('cat', [path], { stdio: ['ignore', 'pipe', 'inherit'] });
    child.stdout.on('data', () => {});
    child.once('error', fail);
    child.once('close', () => done(performance.now() - started));
  });
}

const readScript = `
  const [path, done] = arguments;
  const call = (name, args) => fetch('ipc://localhost/' + name, { method: 'POST',
    headers: { 'content-type': 'application/json' }, body: JSON.stringify(args) });
  const started = performance.now();
  const read = call('read_markdown', { path }).then(async (response) => {
    const type = response.headers.get('content-type') || '';
    const body = await response.text();
    const text = type.startsWith('text/plain') ? body : JSON.parse(body);
    return { ms: performance.now() - started, length: text.length, ok: response.ok };
  });
  // Queued behind the read on the host's thread: its wait is how long the
  // window could not answer.
  const probeStart = performance.now();
  const probe = call('app.version', {}).then(() => performance.now() - probeStart);
  Promise.all([read, probe]).then(([r, held]) => done({ ...r, held }), (e) => done({ error: String(e) }));`;

const app = await launchApp({ args: [join(dir, 'fine.md')] });
try {
  await app.waitFor('const content = document.getElementById("content"); return (content?.shadowRoot ?? content)?.textContent.includes("Fine")', { timeout: 60_000 });
  const ours = [];
  const held = [];
  const baseline = [];
  for (let round = 0; round < rounds; round += 1) {
    const result = await app.executeAsync(readScript, path);
    if (result.error || !result.ok || result.length < size / 2) throw new Error(`read failed: ${JSON.stringify(result)}`);
    ours.push(result.ms);
    held.push(result.held);
    baseline.push(await cat());
  }
  const a = median(ours);
  const b = median(baseline);
  const h = median(held);
  console.log(`read-32mb: ratio ${(a / b).toFixed(2)} (ours ${a.toFixed(0)} ms, baseline ${b.toFixed(0)} ms)`);
  console.log(`read-32mb-host-held: ratio ${(h / 50).toFixed(2)} (ours ${h.toFixed(0)} ms, baseline 50 ms goal)`);
} finally {
  await app.close();
  rmSync(dir, { recursive: true, force: true });
}
