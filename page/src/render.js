// Turns the text of a Markdown file into the document shown in #content:
// Markdown to HTML, sanitized into a detached fragment, then pictures pointed
// at the asset origin and headings given ids before anything is shown.
import DOMPurify from 'dompurify';
import { toAssetUrl } from './host.js';
import { markdownToHtml } from './markdown.js';
import { documentFolder, fileNameOf, resolvePath } from './paths.js';

// A private instance, so that nobody else's hooks or settings reach it.
const purify = DOMPurify(window);
const purifyOptions = Object.freeze({
  RETURN_DOM_FRAGMENT: true,
  // KaTeX keeps the TeX source in MathML annotations.
  ADD_TAGS: ['semantics', 'annotation'],
  // Raw style would restyle the page; a form could post somewhere.
  FORBID_TAGS: ['style', 'form'],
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

// Shows text (the content of the file at path) as the open document. The
// fragment stays detached until it is complete, so no picture is requested
// from its original address; a renderer or sanitizer failure leaves the
// previous document in place and reaches the caller.
export function renderDocument(text, path) {
  const fragment = purify.sanitize(markdownToHtml(text), purifyOptions);
  preparePictures(fragment, documentFolder(path));
  nameHeadings(fragment);
  const content = document.getElementById('content');
  content.replaceChildren(fragment);
  content.hidden = false;
  document.getElementById('empty').hidden = true;
  document.getElementById('scroll').scrollTop = 0;
}
