// Back and Forward: the toolbar buttons, Alt+Left / Alt+Right and the
// mouse's side buttons walk the page's own list of visits (history.js).
import { createHistory } from './history.js';
import { documentHost } from './docRoot.js';
import { listen } from './host.js';

const trail = createHistory();
// How a visit is shown again: set by initNavigation (opening uses this module).
let show = async () => {};

function scroller() {
  return document.getElementById('scroll');
}

// The reading position, or null while no document is on screen.
export function readingPosition() {
  return documentHost().hidden ? null : scroller().scrollTop;
}

function updateButtons() {
  document.getElementById('back').disabled = !trail.canGoBack();
  document.getElementById('forward').disabled = !trail.canGoForward();
}

// A document was opened (not by Back or Forward). leaving is the position
// in the document shown before, taken when the open began.
export function recordOpen(path, fragment, leaving) {
  trail.visit({ path, fragment }, leaving);
  updateButtons();
}

// A jump inside the open document, from leaving to where it landed.
export function recordJump(path, fragment, leaving) {
  trail.visit({ path, fragment, scroll: scroller().scrollTop }, leaving);
  updateButtons();
}

export async function goBack() {
  const entry = trail.back(readingPosition());
  updateButtons();
  if (entry) await show(entry);
}

export async function goForward() {
  const entry = trail.forward(readingPosition());
  updateButtons();
  if (entry) await show(entry);
}

// The mouse's side buttons: a web view that numbers them (3 back, 4
// forward) hands them to the page; WebKitGTK does not, and the host sends
// "navigate" with the direction instead.
function onMouseUp(event) {
  if (event.button === 3) {
    event.preventDefault();
    goBack();
  } else if (event.button === 4) {
    event.preventDefault();
    goForward();
  }
}

function onNavigate({ payload }) {
  if (payload === 'back') goBack();
  else if (payload === 'forward') goForward();
}

// showEntry(entry) brings an entry back on screen: its document, then its
// place.
export function initNavigation(showEntry) {
  show = showEntry;
  document.getElementById('back').addEventListener('click', () => goBack());
  document.getElementById('forward').addEventListener('click', () => goForward());
  window.addEventListener('mouseup', onMouseUp);
  listen('navigate', onNavigate).catch(() => {});
  updateButtons();
}
