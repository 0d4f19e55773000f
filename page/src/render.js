// Shows the text of a Markdown file as the document in #content (in its
// shadow root, see docRoot.js). The worker
// (engine.js) turns the text into blocks of HTML; here each block is
// sanitized into a detached fragment of an inert document, its pictures are
// pointed at the asset origin and its headings named, and only then is it
// placed in the page. The first blocks replace the previous document as soon
// as they are ready; the rest follow in batches, each within a time budget,
// so the page keeps answering.
import DOMPurify from 'dompurify';
import { documentHost, documentRoot } from './docRoot.js';
import { renderInWorker } from './engine.js';
import { forgetFormulas, takeFormulas, typesetHeadings, typesetNow, watchFormulas } from './formulas.js';
import { nameHeadings } from './headings.js';
import { bodyStart } from './bodyStart.js';
import { parseInert } from './inertMarkup.js';
import { documentFolder } from './paths.js';
import { preparePictures, startLoading } from './pictures.js';
import { remoteResources, showBlocked } from './blocked.js';
import { styleAttributeHook } from './styleFilter.js';
import { nextFrame } from './tasks.js';

export { headingSlug } from './headings.js';
export { imageFallback } from './pictures.js';

// A private instance, so that nobody else's hooks or settings reach it.
export const purify = DOMPurify(window);
// Inline styles keep only what a document needs to look right.
purify.addHook('uponSanitizeAttribute', styleAttributeHook);
const purifyOptions = Object.freeze({
  RETURN_DOM_FRAGMENT: true,
  // KaTeX keeps the TeX source in MathML annotations.
  ADD_TAGS: ['semantics', 'annotation'],
  // Raw style would restyle the page; a form could post somewhere.
  FORBID_TAGS: ['style', 'form'],
  // The picture pass writes data-path; a document must not pass one off as
  // a file the program loaded.
  FORBID_ATTR: ['data-path'],
});

// A render that a newer one overtook; it shows nothing more.
export class RenderSuperseded extends Error {
  constructor() {
    super('A newer document replaced this one');
    this.name = 'RenderSuperseded';
  }
}

// Work done on the page's thread between two breaks, in which the page
// answers input and paints. Laying out a batch placed at the end of a long
// document costs more the longer it is (in WebKit and Chromium alike:
// 25-40 ms for one paragraph after 3 000 formulas), so each batch does at
// least a few times the work of the last layout, or the layouts would make
// most of the time to complete; up to a bound, past which the page would
// stop answering for too long at a time.
const placeMilliseconds = 30;
const workPerLayout = 3;
const longestBatchMilliseconds = 250;
// Markup that is cheap to prepare can still be slow to lay out: plain code
// parts cost almost nothing to parse, and 10 MB of them placed at once took
// WebKit 14 s of layout. So a batch also ends at this much markup.
const longestBatchMarkup = 256 * 1024;

// The source lines [first, end) of each placed top-level element, for
// keeping the reader's place when the document is shown again.
const sourceLines = new WeakMap();

export function sourceLinesOf(element) {
  return sourceLines.get(element) ?? null;
}

let latestRender = 0;
let stopCurrent = () => {};
let completion = Promise.resolve();

// The single place where the document enters the page. first: the blocks
// replace the previous document.
function place(fragment, first) {
  const content = documentRoot();
  if (first) {
    forgetFormulas();
    content.replaceChildren(fragment);
    documentHost().hidden = false;
    document.getElementById('empty').hidden = true;
    document.getElementById('scroll').scrollTop = 0;
  } else {
    content.append(fragment);
  }
}

// Turns blocks of HTML into detached fragments ready for the page, in
// document order. Every piece after the document's first is parsed as the
// body it continues. The parts of a long code block join the code element
// of the block before them. The parts of a long table gather in a detached
// body and join the table at once when it ends (finish()): a table is laid
// out whole each time it grows, so growing it part by part would take time
// in the square of its length.
class BlockPreparer {
  #folder;
  #usedIds = new Set();
  #count = 0;
  #table = null;
  #rows = null;
  #code = null;
  // Pictures of the blocks prepared since the last takePictures().
  #pictures = [];
  // Formula placeholders of the blocks prepared since the last takeFormulas().
  #formulas = [];
  #rowFormulas = [];

  constructor(folder) {
    this.#folder = folder;
  }

  // The fragment to place; empty for a part that joined an earlier block.
  // typeset: its formulas get their markup now rather than near the view.
  prepare(block, typeset) {
    const html = this.#count === 0 ? block.html : bodyStart + block.html;
    const fragment = block.sanitize ? purify.sanitize(html, purifyOptions) : parseInert(html);
    this.#count += 1;
    const formulas = takeFormulas(fragment, block.formulas);
    // A heading's text names it, so its formulas are set before that.
    if (typeset) typesetNow(formulas);
    else typesetHeadings(fragment);
    if (block.lines) for (const element of fragment.children) sourceLines.set(element, block.lines);
    for (const image of preparePictures(fragment, this.#folder)) this.#pictures.push(image);
    nameHeadings(fragment, this.#usedIds);
    const last = fragment.lastElementChild;
    if (block.continues === 'table' && this.#table?.tBodies[0] && last?.localName === 'table') {
      this.#rows ??= document.createDocumentFragment();
      this.#rows.append(...(last.tBodies[0]?.rows ?? []));
      // Watched once the rows are in the page.
      this.#rowFormulas.push(...formulas);
      return document.createDocumentFragment();
    }
    this.finish();
    this.#formulas.push(...formulas);
    if (block.continues === 'code' && this.#code && last?.localName === 'pre') {
      this.#code.append(...(last.firstElementChild?.childNodes ?? []));
      return document.createDocumentFragment();
    }
    this.#table = last?.localName === 'table' ? last : null;
    this.#code = last?.localName === 'pre' && last.firstElementChild?.localName === 'code' ? last.firstElementChild : null;
    return fragment;
  }

  takeFormulas() {
    const formulas = this.#formulas;
    this.#formulas = [];
    return formulas;
  }

  takePictures() {
    const pictures = this.#pictures;
    this.#pictures = [];
    return pictures;
  }

  // Joins the gathered rows of a long table to it.
  finish() {
    if (this.#rows === null) return;
    this.#table.tBodies[0].append(this.#rows);
    this.#rows = null;
    this.#formulas.push(...this.#rowFormulas);
    this.#rowFormulas = [];
  }
}

// Stops the render in progress, if any: its later blocks are never placed.
export function stopRendering() {
  latestRender += 1;
  stopCurrent();
  document.documentElement.removeAttribute('aria-busy');
}

// Resolves once the render in progress (if any) has placed its last block or
// stopped.
export function whenRendered() {
  return completion;
}

// Shows text (the content of the file at path) as the open document and
// resolves once all of it is placed. onShown runs when its first blocks
// have replaced the previous document. A renderer or sanitizer failure before
// that leaves the previous document in place; any failure reaches the
// caller, and so does a newer render that started meanwhile
// (RenderSuperseded). onShown gets { title }: the title the document's
// front matter gives, or null. holdUntil(lines), when given, keeps the
// previous document on screen until a block for which it is true is ready
// (or the last one), so that onShown can put the reader back at that block
// before the page paints.
export async function renderDocument(text, path, { onShown = () => {}, holdUntil = null } = {}) {
  stopRendering();
  const ticket = latestRender;
  const job = renderInWorker(text);
  stopCurrent = () => job.cancel();
  const root = document.documentElement;
  root.setAttribute('aria-busy', 'true');
  let finished;
  completion = new Promise((resolve) => { finished = resolve; });
  const preparer = new BlockPreparer(documentFolder(path));
  let placed = 0;
  let budget = placeMilliseconds;
  let title = null;
  let held = holdUntil ? document.createDocumentFragment() : null;
  try {
    // The blocks of the last message, and the next one to prepare.
    let waiting = [];
    let messages = 0;
    let typesetFirst = false;
    let next = 0;
    let done = false;
    while (!done || next < waiting.length) {
      if (next === waiting.length) {
        const message = await job.next();
        if (ticket !== latestRender || message.cancelled) throw new RenderSuperseded();
        waiting = message.blocks;
        // The first message fills the first screen, whose formulas are set
        // before it shows.
        typesetFirst = messages === 0;
        messages += 1;
        if (typeof message.title === 'string') title = message.title;
        next = 0;
        done = message.done;
        continue;
      }
      const start = performance.now();
      const batch = document.createDocumentFragment();
      let count = 0;
      let markup = 0;
      let reached = false;
      do {
        // The fragments are adopted into the page's document only here,
        // their pictures rewritten.
        reached ||= held !== null && Boolean(waiting[next].lines) && holdUntil(waiting[next].lines);
        markup += waiting[next].html.length;
        batch.appendChild(preparer.prepare(waiting[next], typesetFirst));
        next += 1;
        count += 1;
      } while (next < waiting.length && markup < longestBatchMarkup && performance.now() - start < budget);
      if (held !== null) {
        held.append(batch);
        if (!reached && !(done && next === waiting.length)) {
          // Later blocks are prepared in the next task, so the page keeps
          // answering meanwhile.
          await new Promise((resolve) => setTimeout(resolve, 0));
          if (ticket !== latestRender) throw new RenderSuperseded();
          continue;
        }
        batch.append(held);
        held = null;
      }
      const layoutStart = performance.now();
      // Counted before placing: the page refuses them, and a refused picture
      // soon makes way for its fallback.
      showBlocked(remoteResources(batch), placed === 0);
      place(batch, placed === 0);
      startLoading(preparer.takePictures());
      watchFormulas(preparer.takeFormulas());
      // Laid out now, inside this task, so that its cost is known.
      void document.getElementById('scroll').scrollHeight;
      const layout = performance.now() - layoutStart;
      budget = Math.min(longestBatchMilliseconds, Math.max(placeMilliseconds, workPerLayout * layout));
      if (placed === 0) onShown({ title });
      placed += count;
      // A paint between batches: the first screen shows at once, and the
      // page keeps moving while the rest comes.
      await nextFrame();
      if (ticket !== latestRender) throw new RenderSuperseded();
    }
    preparer.finish();
    if (held !== null) {
      // The last message brought no blocks: what was held goes in now.
      showBlocked(remoteResources(held), true);
      place(held, true);
      onShown({ title });
      placed = 1;
    }
    startLoading(preparer.takePictures());
    watchFormulas(preparer.takeFormulas());
    if (placed === 0) {
      // An empty document still replaces the previous one.
      showBlocked([], true);
      place(document.createDocumentFragment(), true);
      onShown({ title });
    }
  } finally {
    job.cancel();
    if (ticket === latestRender) root.removeAttribute('aria-busy');
    finished();
  }
}
