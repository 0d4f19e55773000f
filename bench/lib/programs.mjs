// Starting a program under title_wait (bench/tools/title_wait.c), which waits
// for a window title through X events instead of polling, and reading the
// memory of a process tree.
import { spawn } from 'node:child_process';
import { readdirSync, readFileSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const build = resolve(here, '../../build/bench');
export const titleWait = resolve(process.env.QUILLMERE_TITLE_WAIT || join(build, 'title_wait'));

// Starts command and resolves once a window title begins with prefix:
// { ms, pid, stop() }. Unless held, the program is ended at once.
export function startUntilTitle(prefix, command, args, { env = {}, hold = false, timeout = 120_000 } = {}) {
  return new Promise((done, fail) => {
    const child = spawn(titleWait, [...(hold ? ['--hold'] : []), prefix, command, ...args], {
      stdio: ['pipe', 'pipe', 'inherit'],
      env: { ...process.env, ...env },
    });
    let output = '';
    const timer = setTimeout(() => {
      child.kill();
      fail(new Error(`${command} never showed a title beginning "${prefix}"`));
    }, timeout);
    const exited = new Promise((ended) => child.once('exit', ended));
    child.stdout.on('data', (chunk) => {
      output += chunk;
      const match = output.match(/^([\d.]+) (\d+)\n/);
      if (!match) return;
      clearTimeout(timer);
      const stop = async () => {
        child.stdin.end();
        await exited;
      };
      if (!hold) child.stdin.end();
      done({ ms: Number(match[1]), pid: Number(match[2]), stop, exited });
    });
    child.once('exit', (code) => {
      clearTimeout(timer);
      if (!output) fail(new Error(`title_wait ended with ${code} before the title of ${command}`));
    });
  });
}

function parentOf(pid) {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
    return Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
  } catch {
    return -1;
  }
}

// The process and all its descendants (the web view's processes among them).
export function processTree(root) {
  const all = readdirSync('/proc').filter((name) => /^\d+$/.test(name)).map(Number);
  const tree = new Set([root]);
  for (let grew = true; grew;) {
    grew = false;
    for (const pid of all) {
      if (!tree.has(pid) && tree.has(parentOf(pid))) {
        tree.add(pid);
        grew = true;
      }
    }
  }
  return [...tree];
}

const field = (text, name) => Number((text.match(new RegExp(`^${name}:\\s+(\\d+) kB`, 'm')) || [0, 0])[1]);

// Proportional set size of the whole tree, in MB.
export function treePss(root) {
  let kb = 0;
  for (const pid of processTree(root)) {
    try {
      kb += field(readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8'), 'Pss');
    } catch {
      // The process has gone.
    }
  }
  return kb / 1024;
}

// Clock ticks of CPU time the tree has used.
export function treeCpu(root) {
  let ticks = 0;
  for (const pid of processTree(root)) {
    try {
      const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      ticks += Number(fields[11]) + Number(fields[12]);
    } catch {
      // The process has gone.
    }
  }
  return ticks;
}

const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

// Waits until the tree has used almost no CPU for a second.
export async function settle(root, { limit = 180_000 } = {}) {
  const until = Date.now() + limit;
  let quiet = 0;
  let before = treeCpu(root);
  while (Date.now() < until && quiet < 2) {
    await sleep(500);
    const now = treeCpu(root);
    quiet = now - before <= 2 ? quiet + 1 : 0;
    before = now;
  }
}
