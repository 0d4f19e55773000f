// Shows the open document again from disk, with the reader still at the
// same place: when the host says the file changed, and when asked (F5,
// Ctrl+R). The previous content stays on screen until the new one is ready,
// and stays when the file is gone.
import { documentRoot } from './docRoot.js';
import { invoke, listen } from './host.js';
import { startBusy } from './loading.js';
import { getCurrentPath, getCurrentText, showText } from './open.js';
import { findPlace } from './readingPlace.js';
import { sourceLinesOf, whenRendered } from './render.js';
import { showToast } from './toast.js';

const headingNames = new Set(['h1', 'h2', 'h3', 'h4', 'h5', 'h6']);
// How far back to look for a heading to fall back on.
const headingsKept = 20;

function scroller() {
  return document.getElementById('scroll');
}

// The first top-level block that reaches below the top of the view.
function blockAtTop(blocks, top) {
  let low = 0;
  let high = blocks.length;
  while (low < high) {
    const middle = (low + high) >> 1;
    if (blocks[middle].getBoundingClientRect().bottom <= top) low = middle + 1;
    else high = middle;
  }
  return low;
}

// Where the reader is: the block at the top of the view, how far its top
// lies from the view's top, and the headings before it; null at the very
// top of the document, where a changed document simply starts again.
export function capturePlace() {
  const view = scroller();
  if (view.scrollTop <= 0) return null;
  const blocks = documentRoot().children;
  const top = view.getBoundingClientRect().top;
  let index = blockAtTop(blocks, top);
  while (index < blocks.length && !sourceLinesOf(blocks[index])) index += 1;
  if (index >= blocks.length) return null;
  const block = blocks[index];
  const headings = [];
  for (let at = index; at >= 0 && headings.length < headingsKept; at -= 1) {
    const lines = sourceLinesOf(blocks[at]);
    if (lines && headingNames.has(blocks[at].localName)) headings.push(lines);
  }
  return { lines: sourceLinesOf(block), headings, offset: block.getBoundingClientRect().top - top };
}

// Scrolls so that the block starting at line (or the first after it) is at
// the top of the view, offset pixels down. Returns that block.
function bringToTop(line, offset) {
  const view = scroller();
  for (const block of documentRoot().children) {
    const lines = sourceLinesOf(block);
    if (!lines || lines[1] <= line) continue;
    pin(block, offset);
    return block;
  }
  return null;
}

function pin(block, offset) {
  const view = scroller();
  view.scrollTop += block.getBoundingClientRect().top - view.getBoundingClientRect().top - offset;
}

// Text above the block may still change its height once all of it is
// placed and a font it uses first has loaded; the block is put back then,
// unless the reader has scrolled meanwhile.
async function keepPinned(block, offset) {
  const view = scroller();
  const scrolled = view.scrollTop;
  await whenRendered();
  await document.fonts.ready;
  if (view.scrollTop === scrolled && block.isConnected) pin(block, offset);
}

let removedShown = false;
let running = null;
let pending = null;

function isMissing(error) {
  return /\(os error 2\)$/.test(String(error?.message ?? error));
}

async function reloadNow(path, { quiet }) {
  const stopBusy = startBusy(path);
  let text;
  try {
    text = await invoke('read_markdown', { path });
  } catch (error) {
    stopBusy();
    if (isMissing(error)) {
      if (!removedShown) showToast('The file was removed');
      removedShown = true;
    } else if (!quiet) {
      showToast(`Could not reload: ${error?.message ?? error}`, true);
    }
    return;
  }
  removedShown = false;
  // Another document took the window meanwhile, or nothing changed.
  if (getCurrentPath() !== path || (quiet && text === getCurrentText())) {
    stopBusy();
    return;
  }
  const place = capturePlace();
  const target = place ? findPlace(getCurrentText() ?? '', text, place) : null;
  let pinned = null;
  const offset = target?.same ? place.offset : 0;
  await showText(path, text, {
    holdUntil: target ? (lines) => lines[1] > target.line : null,
    onShown: () => {
      stopBusy();
      if (target) pinned = bringToTop(target.line, offset);
    },
  });
  stopBusy();
  if (pinned) await keepPinned(pinned, offset);
}

// Reloads the open document. quiet: a change the host saw, which shows
// nothing when the text is the same and says nothing about a failed read.
// Requests that come while one runs become one more reload after it.
export function reloadDocument({ quiet = false } = {}) {
  const path = getCurrentPath();
  if (path === null) return Promise.resolve();
  if (running) {
    pending = { quiet: (pending?.quiet ?? true) && quiet };
    return running;
  }
  running = (async () => {
    let options = { quiet };
    while (options) {
      const current = getCurrentPath();
      if (current !== null) await reloadNow(current, options);
      options = pending;
      pending = null;
    }
    running = null;
  })();
  return running;
}

function onFileChanged({ payload }) {
  if (!payload || payload.path !== getCurrentPath()) return;
  if (payload.exists === false) {
    if (!removedShown) showToast('The file was removed');
    removedShown = true;
    return;
  }
  reloadDocument({ quiet: true });
}

export function initReload() {
  listen('file-changed', onFileChanged).catch(() => {});
  listen('reload-document', () => reloadDocument()).catch(() => {});
}
