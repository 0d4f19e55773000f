// Answers the program's native file dialogs (GTK file choosers) with xdotool,
// the way a user types a path into them. No window manager runs under Xvfb,
// so the dialog gets the keyboard focus explicitly.
import { execFile } from 'node:child_process';
import { existsSync } from 'node:fs';
import { promisify } from 'node:util';
import { sleep } from './driver.mjs';

const run = promisify(execFile);

// Every xdotool call is bounded: "--sync" waits for the X server and would
// wait forever for a window that never takes the focus.
const xdotool = (...args) => run('xdotool', args, { timeout: 5000 });

async function visibleWindows(name = '.*') {
  try {
    const { stdout } = await xdotool('search', '--onlyvisible', '--name', name);
    return stdout.split('\n').filter(Boolean);
  } catch {
    // xdotool fails when nothing matches.
    return [];
  }
}

async function waitForWindow(title, timeout) {
  const deadline = Date.now() + timeout;
  for (;;) {
    // The newest one, should an older dialog still be open.
    const found = (await visibleWindows(`^${title}$`)).pop();
    if (found) return found;
    if (Date.now() > deadline) throw new Error(`no "${title}" dialog appeared within ${timeout} ms`);
    await sleep(100);
  }
}

async function isVisible(window) {
  try {
    const { stdout } = await xdotool('search', '--onlyvisible', '--name', '.*');
    return stdout.split('\n').includes(window);
  } catch {
    return false;
  }
}

async function focus(window) {
  for (let attempt = 0; ; attempt += 1) {
    await xdotool('windowfocus', '--sync', window).catch(() => {});
    const { stdout } = await xdotool('getwindowfocus').catch(() => ({ stdout: '' }));
    if (stdout.trim() === window) return;
    if (attempt >= 20) throw new Error(`the dialog ${window} did not take the keyboard focus`);
    await sleep(150);
  }
}

// xdotool types a letter missing from the keyboard map by binding it to a
// spare key for a moment, and GTK sometimes reads the key after the binding
// is gone. Binding such letters for the whole typing avoids the race.
async function withLettersMapped(text, type) {
  const letters = [...new Set(Array.from(text).filter((letter) => letter.codePointAt(0) > 0x7e))];
  if (letters.length === 0) return type();
  const { stdout } = await run('xmodmap', ['-pke'], { timeout: 5000 });
  const spare = [...stdout.matchAll(/^keycode\s+(\d+) =\s*$/gm)].map((match) => match[1]);
  if (spare.length < letters.length) throw new Error('no spare keys to type non-ASCII letters with');
  const bindings = letters.map((letter, index) => {
    const keysym = `U${letter.codePointAt(0).toString(16).toUpperCase().padStart(4, '0')}`;
    return { keycode: spare[index], keysym };
  });
  const xmodmap = (expressions) => run('xmodmap', expressions.flatMap((expression) => ['-e', expression]), { timeout: 5000 });
  await xmodmap(bindings.map(({ keycode, keysym }) => `keycode ${keycode} = ${keysym} ${keysym}`));
  try {
    await sleep(200);
    await type();
    await sleep(200);
  } finally {
    await xmodmap(bindings.map(({ keycode }) => `keycode ${keycode} =`));
  }
}

// Replaces whatever the focused text field holds with text.
async function typeInto(window, text) {
  await focus(window);
  await xdotool('key', '--clearmodifiers', 'ctrl+a');
  await withLettersMapped(text, () => xdotool('type', '--delay', '4', text));
  // Lets the entry's completion settle, so Return accepts what was typed.
  await sleep(300);
}

// Presses Return in the dialog and follows it until it closes. A window that
// pops up meanwhile is either the question whether to replace an existing
// file (answered with its default, Replace, after beforeReplace has run) or
// the dialog refusing the path, which is dismissed and reported.
async function accept(window, { replacing, beforeReplace, timeout }) {
  const before = new Set(await visibleWindows());
  await xdotool('key', 'Return');
  const deadline = Date.now() + timeout;
  let answered = false;
  for (;;) {
    await sleep(100);
    if (!(await isVisible(window))) return;
    const popup = (await visibleWindows()).some((w) => !before.has(w));
    if (popup && replacing && !answered) {
      answered = true;
      await beforeReplace?.();
      await xdotool('key', 'Return');
      continue;
    }
    if ((popup && !replacing) || Date.now() > deadline) {
      // Close the message, then the dialog, so the next test starts clean.
      await xdotool('key', 'Return');
      await sleep(300);
      await focus(window).catch(() => {});
      await xdotool('key', 'Escape');
      throw new Error(popup ? 'the dialog refused the path' : `the dialog stayed open for ${timeout} ms`);
    }
  }
}

// Answers the "Save As" dialog with path (absolute). When a file is there
// already, the dialog asks whether to replace it; beforeReplace runs while
// that question is shown, and then the answer is Replace. With path null the
// proposed name is accepted as it stands; no file may have that name yet.
export async function answerSaveDialog(path, { beforeReplace, timeout = 10000 } = {}) {
  const window = await waitForWindow('Save As', timeout);
  if (path === null) {
    await focus(window);
  } else {
    await typeInto(window, path);
  }
  await accept(window, { replacing: path !== null && existsSync(path), beforeReplace, timeout });
}

// Answers the "Open File" dialog with path (absolute), typed into the
// location field that Ctrl+L shows.
export async function answerOpenDialog(path, { timeout = 10000 } = {}) {
  const window = await waitForWindow('Open File', timeout);
  await focus(window);
  await xdotool('key', '--clearmodifiers', 'ctrl+l');
  await sleep(200);
  await typeInto(window, path);
  await accept(window, { replacing: false, timeout });
}

// Closes the dialog titled title without choosing anything.
export async function cancelDialog(title, { timeout = 10000 } = {}) {
  const window = await waitForWindow(title, timeout);
  await focus(window);
  await xdotool('key', 'Escape');
  const deadline = Date.now() + timeout;
  while (await isVisible(window)) {
    if (Date.now() > deadline) throw new Error(`the "${title}" dialog did not close`);
    await sleep(100);
  }
}

// Records every text the toast shows, so that a test sees each step of a
// save even where a later message replaces the earlier one at once.
const watchToast = `
  const toast = document.getElementById('toast');
  if (!window.__toastLog) {
    window.__toastLog = [];
    new MutationObserver(() => window.__toastLog.push({
      text: toast.textContent, error: toast.classList.contains('error'),
    })).observe(toast, { childList: true, characterData: true, subtree: true });
  }
  window.__toastLog.length = 0;`;

const saveEnded = `
  const log = window.__toastLog;
  const last = log[log.length - 1];
  return !document.getElementById('save').disabled && last !== undefined
    && /^(Saved |Could not save: )/.test(last.text) && log;`;

// Saves the open document as a user does: the Save as button, the format's
// menu item, then the dialog answered with path (see answerSaveDialog).
// Resolves with the last toast ({text, error}) and every toast text shown.
export async function saveThroughMenu(app, format, path, { beforeReplace, timeout = 60000 } = {}) {
  await app.execute(watchToast);
  await app.click('#save');
  await app.click(`#save-menu button[data-format="${format}"]`);
  await answerSaveDialog(path, { beforeReplace });
  const log = await app.waitFor(saveEnded, { timeout, interval: 200 });
  return { ...log[log.length - 1], toasts: log.map((entry) => entry.text) };
}
