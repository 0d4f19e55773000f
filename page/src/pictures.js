// Pictures of the document: local ones load from the asset origin by absolute
// path; a picture that cannot be shown is replaced by a note saying why; and
// the record of which files the program itself showed, for the exports.
import { toAssetUrl } from './host.js';
import { fileNameOf, resolvePath } from './paths.js';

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

// Points the pictures in root at the asset origin. root must not belong to
// the live page yet: a picture there would be requested at once, at the
// address it had before. Remote ones keep their address: the content policy
// refuses them and the fallback says so.
// Returns the pictures, for startLoading once they are in the page.
export function preparePictures(root, folder) {
  const images = [...root.querySelectorAll('img[src]')];
  for (const image of images) {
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
  return images;
}

// WebKit does not start loading a picture that moves into the page from the
// inert document it was made in; setting its address again does. The address
// is the rewritten one by then.
export function startLoading(images) {
  for (const image of images) image.setAttribute('src', image.getAttribute('src'));
}

// Which pictures the program itself loaded from the document's folder, and
// from which file. A document can write any attribute it likes, so exports
// trust only what is recorded here, and only for the element it was recorded
// for.
const localPaths = new WeakMap();
const loadedSizes = new WeakMap();

// Records that img shows the local file at path.
export function markLocalPicture(img, path) {
  localPaths.set(img, path);
}

// The file that img was pointed at by the program, or null.
export function localPicturePath(img) {
  return localPaths.get(img) ?? null;
}

// The picture's size in pixels as it was loaded; { width: 0, height: 0 }
// while it is not loaded. A copy answers with its original's size.
export function loadedSize(img) {
  return loadedSizes.get(img) ?? { width: img.naturalWidth ?? 0, height: img.naturalHeight ?? 0 };
}

// A detached copy of root that later changes to the page cannot reach: it
// lives in a document of its own that loads nothing and runs nothing. Each
// picture in it keeps its original's recorded file and loaded size.
export function detachedCopy(root) {
  const inert = document.implementation.createHTMLDocument('');
  // A shadow root cannot be imported itself; its children can.
  const copy = inert.createDocumentFragment();
  for (const node of root.childNodes) copy.append(inert.importNode(node, true));
  const originals = root.querySelectorAll('img');
  const copies = copy.querySelectorAll('img');
  for (let i = 0; i < originals.length; i += 1) {
    const path = localPaths.get(originals[i]);
    if (path !== undefined) localPaths.set(copies[i], path);
    loadedSizes.set(copies[i], {
      width: originals[i].complete ? originals[i].naturalWidth : 0,
      height: originals[i].complete ? originals[i].naturalHeight : 0,
    });
  }
  return copy;
}
