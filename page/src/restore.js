// Recovery after the web view's content process died: the host loads the page
// again with ?restored=1, and the page reopens what was on screen.
import { showToast } from './toast.js';

const key = 'quillmere.open-document';

// Remembered for this window only (session storage outlives the content
// process, not the program).
export function rememberDocument(path) {
  try {
    sessionStorage.setItem(key, path);
  } catch {
    // Without storage there is nothing to restore; the page works on.
  }
}

// open: how the page opens a document (passed in, so that opening can use
// this module without it using opening in turn).
export function restoreAfterCrash(open) {
  const params = new URLSearchParams(location.search);
  if (!params.has('restored')) return;
  // A later reload is an ordinary reload again.
  history.replaceState(null, '', location.pathname);
  let path = null;
  try {
    path = sessionStorage.getItem(key);
  } catch {
    path = null;
  }
  showToast('The view stopped unexpectedly and was restored.', true);
  if (path) open(path);
}
