// Runs node:test files with a fixed concurrency and per-file timeout.
// The command-line flags for these (--test-concurrency, --test-timeout) do not
// exist in Debian 12's own Node 18, but the runner's API takes both there too.
//
// Usage: node tools/node-tests.mjs --concurrency=N --timeout=MS <file or folder>...
import { readdirSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { run } from 'node:test';
import { spec } from 'node:test/reporters';

let concurrency = 1;
let timeout = Infinity;
const files = [];
for (const arg of process.argv.slice(2)) {
  const option = /^--(concurrency|timeout)=(\d+)$/.exec(arg);
  if (option) {
    if (option[1] === 'concurrency') concurrency = Number(option[2]);
    else timeout = Number(option[2]);
  } else if (arg.startsWith('--')) {
    console.error(`unknown option ${arg}`);
    process.exit(2);
  } else if (statSync(arg).isDirectory()) {
    files.push(...readdirSync(arg).filter((name) => name.endsWith('.test.mjs')).sort().map((name) => join(arg, name)));
  } else {
    files.push(arg);
  }
}
if (files.length === 0) {
  console.error('usage: node tools/node-tests.mjs [--concurrency=N] [--timeout=MS] <file or folder>...');
  process.exit(2);
}

const stream = run({ files, concurrency, timeout });
// A file that fails to load is reported as a failed test too.
stream.on('test:fail', () => {
  process.exitCode = 1;
});
stream.compose(new spec()).pipe(process.stdout);
