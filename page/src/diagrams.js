// Starts drawing the document's diagrams once their blocks are placed. The
// drawing library is large, so the module that draws (diagramDrawing.js)
// loads only when a document holds a diagram; the page script only watches.
import { documentRoot } from './docRoot.js';
import { diagramSourceClass } from './diagramFence.js';

const sourceSelector = `pre.${diagramSourceClass}`;
let drawing = null;

function loadDrawing() {
  drawing ??= import('./diagramDrawing.js').catch((error) => {
    drawing = null;
    throw error;
  });
  return drawing;
}

// Resolves once every diagram placed so far is drawn (or has failed).
export async function whenDiagramsDrawn() {
  if (drawing === null) return;
  try {
    await (await drawing).whenDrawn();
  } catch {
    // A module that did not load leaves the sources in place.
  }
}

// Paper is white whatever the screen shows: the drawings of a copy made for
// saving that were drawn in the dark theme are drawn again in the light one.
export async function lightDrawingsIn(copy) {
  const dark = copy.querySelectorAll('.mermaid-diagram[data-drawn-theme="dark"]');
  if (dark.length === 0 || drawing === null) return;
  try {
    await (await drawing).redrawLight(dark);
  } catch {
    // The dark drawing is kept.
  }
}

const holdsSource = (node) => node.nodeType === Node.ELEMENT_NODE
  && (node.matches(sourceSelector) || node.querySelector(sourceSelector) !== null);

export function initDiagrams() {
  new MutationObserver((records) => {
    if (!records.some((record) => Array.prototype.some.call(record.addedNodes, holdsSource))) return;
    // Should the module not load, the reader still has the source.
    loadDrawing().then((module) => module.drawPlacedDiagrams(), () => {});
  }).observe(documentRoot(), { childList: true, subtree: true });
}
