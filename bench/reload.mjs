// Live reload in the real program: the time from a save (the file written
// in place) to the changed document on screen, for a 20 KB and a 1 MB
// document, against the time to open the same file from the command line
// (exec to the window title that the page sets once the first screen shows).
// The change is in the first heading, so "on screen" is the moment the new
// first block replaces the old one; the page notes that moment itself.
import { rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { launchApp, makeFolder } from '../tests/app/driver.mjs';
import { mixedDocument } from './lib/documents.mjs';
import { startUntilTitle } from './lib/programs.mjs';

const ours = process.env.QUILLMERE_BIN;
const rounds = Number(process.env.BENCH_ROUNDS || 7);
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const versioned = (body, round) => `# Version ${round}\n\n${body}`;

const sizes = [['20kb', 20 * 1024], ['1mb', 1024 * 1024]];
for (const [label, size] of sizes) {
  const body = mixedDocument(size);
  const dir = makeFolder({ 'doc.md': versioned(body, 0) });
  const file = join(dir, 'doc.md');
  try {
    const opens = [];
    for (let round = 0; round < rounds; round += 1) {
      const data = makeFolder({});
      // Held until it has ended, so that the next round never sees this
      // round's window.
      const { ms, stop } = await startUntilTitle('doc.md — Quillmere', ours, [file], { env: { XDG_DATA_HOME: data }, hold: true });
      await stop();
      opens.push(ms);
      rmSync(data, { recursive: true, force: true });
    }

    const saves = [];
    const app = await launchApp({ args: [file] });
    try {
      await app.waitFor(`return document.getElementById('filename').textContent === 'doc.md'
        && !document.documentElement.hasAttribute('aria-busy')`, { timeout: 300_000, interval: 250 });
      for (let round = 1; round <= rounds; round += 1) {
        const heading = `Version ${round}`;
        await app.execute(`const root = document.getElementById('content').shadowRoot;
          window.benchShown = 0;
          const observer = new MutationObserver(() => {
            if (root.firstElementChild?.textContent === arguments[0]) {
              window.benchShown = Date.now();
              observer.disconnect();
            }
          });
          observer.observe(root, { childList: true });`, heading);
        const saved = Date.now();
        writeFileSync(file, versioned(body, round));
        const shown = await app.waitFor('return window.benchShown', { timeout: 120_000, interval: 20 });
        saves.push(shown - saved);
        // The rest of the document settles before the next save.
        await app.waitFor(`return !document.documentElement.hasAttribute('aria-busy')`, { timeout: 300_000, interval: 100 });
      }
    } finally {
      await app.close();
      app.removeHome();
    }
    const a = median(saves);
    const b = median(opens);
    console.log(`reload-save-to-shown-${label}: ratio ${(a / b).toFixed(2)} (ours ${a.toFixed(0)} ms, baseline ${b.toFixed(0)} ms)`);
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}
