// A large document goes into the page whole, but its later parts start out
// undisplayed: building the layout of hundreds of thousands of elements at
// once would stop the page for many seconds. They are then shown a batch at a
// time, each batch in a task of its own, in document order.
import { nextTask } from './tasks.js';

const deferredClass = 'quillmere-deferred';

// Batches are measured in HTML characters. In some documents (a long table,
// many formulas) a batch costs more the more is displayed already, so fewer,
// larger batches finish sooner: they grow with what is shown, up to what
// takes well under a second to lay out.
const smallestBatch = 64 * 1024;
const largestBatch = 512 * 1024;

let pending = [];
let running = false;
// HTML characters displayed of the current document.
let displayed = 0;

function show(part) {
  for (const element of part.elements) {
    element.classList.remove(deferredClass);
    if (element.classList.length === 0) element.removeAttribute('class');
  }
}

// Undisplays every part after the first shownCost characters; parts are
// { elements, cost } in document order. Replaces any earlier queue.
export function deferParts(parts, shownCost) {
  let shown = 0;
  let first = parts.length;
  for (const [index, part] of parts.entries()) {
    shown += part.cost;
    if (shown > shownCost) {
      first = index;
      break;
    }
  }
  pending = parts.slice(first);
  displayed = parts.slice(0, first).reduce((sum, part) => sum + part.cost, 0);
  for (const part of pending) {
    for (const element of part.elements) element.classList.add(deferredClass);
  }
}

// Shows the deferred parts in the background; returns at once.
export function revealGradually() {
  if (running || pending.length === 0) return;
  running = true;
  (async () => {
    const scroll = document.getElementById('scroll');
    while (pending.length > 0) {
      await nextTask();
      const batch = Math.min(largestBatch, Math.max(smallestBatch, displayed / 2));
      let cost = 0;
      while (pending.length > 0 && cost < batch) {
        const part = pending.shift();
        show(part);
        cost += part.cost;
      }
      // Lay the batch out now, inside this task, rather than all batches
      // together at the next painting.
      void scroll.scrollHeight;
      displayed += cost;
    }
    running = false;
  })();
}

// Shows everything still deferred at once: printing and jumps to a heading
// need the whole document.
export function revealAll() {
  for (const part of pending) show(part);
  pending = [];
}

// Forgets the queue; for a document that is being replaced.
export function dropDeferred() {
  pending = [];
}

// True if element is not displayed only because it waits to be shown.
export function isDeferred(element) {
  return element.closest(`.${deferredClass}`) !== null;
}
