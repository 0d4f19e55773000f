// Formulas of a shown document come as light placeholders holding their TeX
// source (see markdown.js); each gets KaTeX's markup, made in the worker,
// once it comes within a screen of the view, a few per frame. KaTeX's markup
// is most of the elements of a document rich in formulas, and laying all of
// it out made such documents slow to show and heavy to keep.
import { documentHost, documentRoot } from './docRoot.js';
import { parseInert } from './inertMarkup.js';

const placeholders = '.formula-pending';
// The markup of each placeholder not yet typeset.
const markupOf = new WeakMap();
// Placeholders of the shown document waiting for their markup, in document order.
let waiting = [];
let scheduled = false;
let watching = false;
// Typesetting done per frame, so scrolling keeps moving.
const frameMilliseconds = 20;

// Pairs the placeholders of a block just parsed with their markup, in order.
// Returns the placeholders.
export function takeFormulas(fragment, markup) {
  if (!markup || markup.length === 0) return [];
  const found = Array.from(fragment.querySelectorAll(placeholders));
  // Only a block put off by the worker has placeholders, one per formula.
  if (found.length !== markup.length) throw new Error('The formulas of a block do not match its markup');
  found.forEach((placeholder, index) => markupOf.set(placeholder, markup[index]));
  return found;
}

function typeset(placeholder) {
  const markup = markupOf.get(placeholder);
  if (markup === undefined) return;
  markupOf.delete(placeholder);
  placeholder.replaceWith(parseInert(markup));
}

// Typesets the formulas of the given placeholders at once (the first
// screen, and headings, whose text names them and the outline).
export function typesetNow(list) {
  for (const placeholder of list) typeset(placeholder);
}

// The formulas in headings of a fragment, typeset now.
export function typesetHeadings(fragment) {
  typesetNow(fragment.querySelectorAll(`:is(h1, h2, h3, h4, h5, h6) ${placeholders}`));
}

// A new document replaces the shown one: the formulas still waiting are
// forgotten, and a render overtaken by it typesets nothing more.
export function forgetFormulas() {
  waiting = [];
}

// Placeholders just placed in the shown document, typeset as they come near
// the view.
export function watchFormulas(list) {
  if (list.length === 0) return;
  for (const placeholder of list) if (markupOf.has(placeholder)) waiting.push(placeholder);
  if (!watching) {
    watching = true;
    document.getElementById('scroll').addEventListener('scroll', schedule, { passive: true });
    // Growth, zoom, a new width or a font that loaded move formulas into view too.
    new ResizeObserver(schedule).observe(documentHost());
  }
  schedule();
}

function schedule() {
  if (scheduled || waiting.length === 0) return;
  scheduled = true;
  requestAnimationFrame(typesetNearView);
}

// The first index in waiting whose placeholder ends below y; placeholders in
// document order lie top to bottom.
function firstEndingBelow(y) {
  let low = 0;
  let high = waiting.length;
  while (low < high) {
    const middle = (low + high) >> 1;
    if (waiting[middle].getBoundingClientRect().bottom < y) low = middle + 1;
    else high = middle;
  }
  return low;
}

// The element of the document at the top of the view, to keep in place while
// formulas above it change their height.
function anchorAt(view) {
  const host = documentHost().getBoundingClientRect();
  let element = documentRoot().elementFromPoint(host.left + host.width / 2, Math.max(view.top, host.top) + 1);
  while (element && element.closest(placeholders)) element = element.parentElement;
  return element && documentHost().shadowRoot.contains(element) ? element : null;
}

function typesetNearView() {
  scheduled = false;
  waiting = waiting.filter((placeholder) => placeholder.isConnected && markupOf.has(placeholder));
  if (waiting.length === 0 || documentHost().hidden) return;
  const scroller = document.getElementById('scroll');
  const view = scroller.getBoundingClientRect();
  const reach = Math.max(view.height, 200);
  const from = firstEndingBelow(view.top - reach);
  const near = [];
  for (let index = from; index < waiting.length; index += 1) {
    const box = waiting[index].getBoundingClientRect();
    if (box.top > view.bottom + reach) break;
    near.push({ placeholder: waiting[index], above: box.bottom <= view.top });
  }
  if (near.length === 0) return;
  // Those in view first, then below it, then above.
  near.sort((a, b) => Number(a.above) - Number(b.above));
  const anchor = near.some((item) => item.above) ? anchorAt(view) : null;
  const anchorTop = anchor?.getBoundingClientRect().top;
  const start = performance.now();
  let done = 0;
  while (done < near.length && performance.now() - start < frameMilliseconds) {
    typeset(near[done].placeholder);
    done += 1;
  }
  // Formulas above the view grow or shrink; the reader's line stays put.
  if (anchor?.isConnected) {
    const moved = anchor.getBoundingClientRect().top - anchorTop;
    if (Math.abs(moved) >= 1) scroller.scrollTop += moved;
  }
  if (done < near.length) schedule();
}

// Places every formula's markup in copy, a detached copy of root (the shown
// document, see pictures.js detachedCopy), for exporting and printing.
export function typesetCopy(root, copy) {
  const originals = root.querySelectorAll(placeholders);
  const copies = copy.querySelectorAll(placeholders);
  for (let index = 0; index < originals.length; index += 1) {
    const markup = markupOf.get(originals[index]);
    if (markup !== undefined) copies[index].replaceWith(parseInert(markup));
  }
}
