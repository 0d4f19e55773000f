// Turns the text of a Markdown file into the document shown in #content (in
// its shadow root, see docRoot.js):
// Markdown to HTML, sanitized into a detached fragment, then pictures pointed
// at the asset origin and headings given ids before anything is shown.
import DOMPurify from 'dompurify';
import { openRawElements, tableParts, topLevelBlocks } from './blocks.js';
import { toAssetUrl } from './host.js';
import { markdown, parseInSlices } from './markdown.js';
import { documentFolder, fileNameOf, resolvePath } from './paths.js';
import { markLocalPicture } from './pictures.js';
import { deferParts, dropDeferred, revealGradually } from './reveal.js';
import { nextTask } from './tasks.js';
import { styleAttributeHook } from './styleFilter.js';
import { documentHost, documentRoot } from './docRoot.js';

// A private instance, so that nobody else's hooks or settings reach it.
const purify = DOMPurify(window);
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

// A new id from a heading's text, unique within used; the id is added to used.
export function headingSlug(text, used) {
  const base = text
    .trim()
    .toLowerCase()
    .replace(/[^\p{L}\p{N}\s-]/gu, '')
    .replace(/\s+/gu, '-') || 'section';
  let id = base;
  for (let k = 1; used.has(id); k += 1) id = `${base}-${k}`;
  used.add(id);
  return id;
}

// What stands in for a picture that could not be shown: its alt text (or file
// name) and why it is missing, with the address as written in the title.
export function imageFallback(image, source, remote) {
  const box = document.createElement('span');
  box.className = 'img-fallback';
  box.title = source;
  const alt = document.createElement('span');
  alt.className = 'img-fallback-alt';
  alt.textContent = (image.getAttribute('alt') ?? '').trim()
    || fileNameOf(source.split(/[?#]/, 1)[0])
    || 'Image';
  const note = document.createElement('span');
  note.className = 'img-fallback-note';
  note.textContent = remote ? 'remote image blocked' : 'image not found';
  box.append(alt, note);
  return box;
}

const remoteSource = /^https?:/i;
const untouchedSource = /^(https?|data|asset):/i;

// Local pictures load from the asset origin by absolute path. Remote ones keep
// their address: the content policy refuses them and the fallback says so.
function preparePictures(fragment, folder) {
  for (const image of fragment.querySelectorAll('img[src]')) {
    const source = image.getAttribute('src');
    const remote = remoteSource.test(source);
    // An image whose document has been replaced meanwhile has no parent, and
    // replaceWith then does nothing.
    image.addEventListener('error', () => image.replaceWith(imageFallback(image, source, remote)), { once: true });
    if (untouchedSource.test(source)) continue;
    const target = resolvePath(folder, source);
    image.setAttribute('data-path', target);
    markLocalPicture(image, target);
    image.setAttribute('src', toAssetUrl(target));
  }
}

// Headings written with an id keep it; the others get one from their text.
function nameHeadings(fragment) {
  const used = new Set();
  for (const heading of fragment.querySelectorAll('h1, h2, h3, h4, h5, h6')) {
    if (heading.id === '') heading.id = headingSlug(heading.textContent, used);
  }
}

// A render that a newer one overtook before it was shown; it shows nothing.
export class RenderSuperseded extends Error {
  constructor() {
    super('A newer document replaced this one');
    this.name = 'RenderSuperseded';
  }
}

// Work between two breaks in which the page answers input and paints.
const sliceMilliseconds = 40;
// HTML sanitized in one piece. Blocks are joined up to this size; a document
// below it is rendered and sanitized in one piece, as a whole.
const pieceLength = 64 * 1024;
// Body cells of a table part; longer tables are rendered part by part.
const tableCellsPerPart = 2000;
// How much of a large document is displayed at once; the rest follows.
const shownAtOnce = 128 * 1024;

let latestRender = 0;

const tableOf = (fragment) => [...fragment.children].find((element) => element.tagName === 'TABLE') ?? null;

// Sanitizes html and adds it to fragment; returns the displayable parts it
// brought ({ elements, cost }), with each part of a long code block apart.
function addPiece(fragment, html) {
  const piece = purify.sanitize(html, purifyOptions);
  const codeParts = html.includes('class="code-part"') ? [...piece.querySelectorAll('pre > code > span.code-part')] : [];
  const partsLength = codeParts.reduce((sum, part) => sum + part.textContent.length, 0);
  const parts = [{ elements: [...piece.children], cost: Math.max(0, html.length - partsLength) }];
  for (const part of codeParts) parts.push({ elements: [part], cost: part.textContent.length });
  fragment.append(piece);
  return parts;
}

// Shows text (the content of the file at path) as the open document. The
// fragment stays detached until it is complete, so no picture is requested
// from its original address; a renderer or sanitizer failure leaves the
// previous document in place and reaches the caller, and so does a newer
// render that started meanwhile (RenderSuperseded).
//
// A long document is parsed and built in slices with breaks between them, so
// the page keeps answering; its later parts are displayed gradually once it
// is shown.
export async function renderDocument(text, path) {
  const ticket = ++latestRender;
  const root = document.documentElement;
  let sliceStart = performance.now();
  const takeBreak = async () => {
    if (performance.now() - sliceStart < sliceMilliseconds) return;
    root.setAttribute('aria-busy', 'true');
    await nextTask();
    if (ticket !== latestRender) throw new RenderSuperseded();
    sliceStart = performance.now();
  };
  try {
    // A fresh environment for every document: footnote numbers start at 1.
    const env = {};
    const tokens = await parseInSlices(text, env, takeBreak);
    const render = (list) => markdown.renderer.render(list, markdown.options, env);
    const fragment = document.createDocumentFragment();
    const parts = [];
    let html = '';
    let openElements = 0;
    const flush = () => {
      if (html !== '') parts.push(...addPiece(fragment, html));
      html = '';
    };

    for (const block of topLevelBlocks(tokens)) {
      const table = openElements === 0 ? tableParts(tokens, block, tableCellsPerPart) : null;
      if (table === null) {
        html += render(tokens.slice(block[0], block[1]));
        openElements = openRawElements(tokens, block, openElements);
        if (openElements === 0 && html.length >= pieceLength) flush();
        await takeBreak();
        continue;
      }
      // The first part holds the table with its header; later parts bring
      // row groups that join it, so it stays one table.
      flush();
      const headHtml = render(table.head);
      const head = purify.sanitize(headHtml, purifyOptions);
      const joined = tableOf(head);
      parts.push({ elements: [...head.children], cost: headHtml.length });
      fragment.append(head);
      for (const rows of table.parts) {
        await takeBreak();
        const rowsHtml = render(rows);
        const piece = purify.sanitize(rowsHtml, purifyOptions);
        const bodies = joined ? [...(tableOf(piece)?.tBodies ?? [])] : [...piece.children];
        (joined ?? fragment).append(...bodies);
        parts.push({ elements: bodies, cost: rowsHtml.length });
      }
    }
    flush();

    preparePictures(fragment, documentFolder(path));
    nameHeadings(fragment);
    dropDeferred();
    deferParts(parts, shownAtOnce);
    documentRoot().replaceChildren(fragment);
    documentHost().hidden = false;
    document.getElementById('empty').hidden = true;
    document.getElementById('scroll').scrollTop = 0;
    revealGradually();
  } finally {
    if (ticket === latestRender) root.removeAttribute('aria-busy');
  }
}
