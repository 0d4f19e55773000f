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
