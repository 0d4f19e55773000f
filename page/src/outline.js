// The outline: a side panel listing the document's headings, indented by
// level. It is built as the blocks of the document are placed, follows the
// reading position, and jumps to a heading on a click or Enter. Open or
// closed is remembered; a narrow window hides it until it is asked for.
import { documentHost, documentRoot } from './docRoot.js';
import { jumpToFragment } from './open.js';
import { readSetting, writeSetting } from './settings.js';
import { currentZoom } from './zoom.js';

const key = 'outline';
// Below this width the panel would squeeze the text: it only shows over the
// document, when asked for, and goes away after a jump.
const narrowQuery = '(max-width: 760px)';
// Headings listed per slice of work, so a document with thousands of them
// never holds up the page.
const sliceSize = 200;

const headingSelector = 'h1, h2, h3, h4, h5, h6';

let headings = [];
let entries = [];
let queue = [];
let sliceScheduled = false;
let marked = -1;

function panel() {
  return document.getElementById('outline');
}

function list() {
  return document.getElementById('outline-list');
}

function narrow() {
  return window.matchMedia(narrowQuery).matches;
}

export function outlineShown() {
  return !panel().hidden && getComputedStyle(panel()).display !== 'none';
}

// The text a heading is listed under: its words without footnote marks or
// the anchors a document may add.
export function headingLabel(heading) {
  const copy = heading.cloneNode(true);
  for (const mark of copy.querySelectorAll('sup.footnote-ref, .footnote-ref, .katex-mathml')) mark.remove();
  return copy.textContent.replace(/\s+/g, ' ').trim();
}

function entryFor(heading) {
  const item = document.createElement('li');
  const button = document.createElement('button');
  button.type = 'button';
  button.className = `outline-entry level-${heading.localName.slice(1)}`;
  button.textContent = headingLabel(heading) || '(untitled)';
  button.title = button.textContent;
  button.dataset.index = String(headings.length);
  item.append(button);
  return item;
}

function listSlice() {
  sliceScheduled = false;
  const items = [];
  for (const heading of queue.splice(0, sliceSize)) {
    if (!heading.isConnected) continue;
    items.push(entryFor(heading));
    headings.push(heading);
    entries.push(items.at(-1).firstChild);
  }
  list().append(...items);
  if (queue.length > 0) scheduleSlice();
  else markCurrent();
}

function scheduleSlice() {
  if (sliceScheduled) return;
  sliceScheduled = true;
  setTimeout(listSlice, 0);
}

function clear() {
  headings = [];
  entries = [];
  queue = [];
  marked = -1;
  list().replaceChildren();
}

const holdsHeading = (node) => node instanceof Element
  && (node.matches(headingSelector) || node.querySelector(headingSelector) !== null);

// Each batch of blocks joins the end of the document; the first batch of a
// new document replaces the old one's headings, and so the list starts
// again. Other replacements (a diagram drawn in place of its source) leave
// the headings as they are.
function onBlocksPlaced(records) {
  for (const record of records) {
    if ([...record.removedNodes].some(holdsHeading)) clear();
    for (const node of record.addedNodes) {
      if (!(node instanceof Element)) continue;
      if (node.matches(headingSelector)) queue.push(node);
      else queue.push(...node.querySelectorAll(headingSelector));
    }
  }
  if (queue.length > 0) scheduleSlice();
}

// The heading whose section holds the top of the view: the last one that
// starts above a line a little below the top. Headings are in document
// order, so their positions only grow: a binary search finds it.
function currentIndex() {
  const scroller = document.getElementById('scroll');
  const line = scroller.getBoundingClientRect().top + 8;
  // WebKit measures boxes inside the zoomed document in its own pixels
  // (as its layout widths are), other engines in the page's.
  const host = documentHost();
  const scale = Math.abs(host.getBoundingClientRect().width - host.offsetWidth) < 1 ? currentZoom() : 1;
  let low = 0;
  let high = headings.length - 1;
  let found = headings.length > 0 ? 0 : -1;
  while (low <= high) {
    const middle = (low + high) >> 1;
    if (headings[middle].getBoundingClientRect().top * scale <= line) {
      found = middle;
      low = middle + 1;
    } else {
      high = middle - 1;
    }
  }
  return found;
}

let markScheduled = false;

function markCurrent() {
  markScheduled = false;
  if (!outlineShown()) return;
  const index = currentIndex();
  if (index === marked) return;
  entries[marked]?.removeAttribute('aria-current');
  marked = index;
  const entry = entries[index];
  if (!entry) return;
  entry.setAttribute('aria-current', 'location');
  // Keep the marked entry in sight without moving the page itself.
  const box = panel().getBoundingClientRect();
  const place = entry.getBoundingClientRect();
  if (place.top < box.top || place.bottom > box.bottom) {
    panel().scrollTop += place.top - box.top - box.height / 3;
  }
}

function scheduleMark() {
  if (markScheduled) return;
  markScheduled = true;
  requestAnimationFrame(markCurrent);
}

async function jump(event) {
  const entry = event.target.closest('.outline-entry');
  if (!entry) return;
  const heading = headings[Number(entry.dataset.index)];
  if (!heading?.isConnected) return;
  if (heading.id) {
    await jumpToFragment(heading.id);
  } else {
    heading.scrollIntoView({ block: 'start', behavior: 'instant' });
  }
  if (narrow()) setSummoned(false);
  scheduleMark();
}

function setSummoned(on) {
  panel().classList.toggle('summoned', on);
  syncButton();
}

function syncButton() {
  document.getElementById('outline-toggle').setAttribute('aria-pressed', String(outlineShown()));
}

function setOpen(open) {
  panel().hidden = !open;
  writeSetting(key, open ? 'open' : 'closed');
  syncButton();
  if (open) scheduleMark();
}

// On a wide window the panel opens and closes (remembered); on a narrow one
// it comes over the document for a moment.
export function toggleOutline() {
  if (narrow()) {
    const show = !outlineShown();
    if (show) panel().hidden = false;
    setSummoned(show);
    if (show) scheduleMark();
    return;
  }
  setOpen(panel().hidden);
  panel().classList.remove('summoned');
}

export function initOutline() {
  panel().hidden = readSetting(key) !== 'open';
  new MutationObserver(onBlocksPlaced).observe(documentRoot(), { childList: true });
  document.getElementById('scroll').addEventListener('scroll', scheduleMark, { passive: true });
  document.getElementById('outline-toggle').addEventListener('click', () => toggleOutline());
  list().addEventListener('click', jump);
  window.matchMedia(narrowQuery).addEventListener('change', () => {
    panel().classList.remove('summoned');
    if (readSetting(key) !== 'open') panel().hidden = true;
    syncButton();
    scheduleMark();
  });
  syncButton();
}
