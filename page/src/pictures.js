// Pictures of the document: local ones load from the asset origin by absolute
// path; a picture that cannot be shown is replaced by a note saying why.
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
