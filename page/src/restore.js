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

// Shown instead of the document when the host gave up restoring it: the view
// kept stopping, and opening the document again may be what stops it.
function showFailure() {
  const empty = document.getElementById('empty');
  const message = document.createElement('p');
  message.textContent = 'The view stopped unexpectedly several times in a row, so the document was not opened again.';
  const retry = document.createElement('button');
  retry.id = 'restore-retry';
  retry.type = 'button';
  retry.textContent = 'Try again';
  // A restore the user asks for: the host counts crashes afresh from here.
  retry.addEventListener('click', () => location.replace(`${location.pathname}?restored=1`));
  empty.replaceChildren(message, retry);
  empty.classList.add('failure');
  empty.hidden = false;
  document.getElementById('content').hidden = true;
}

// open: how the page opens a document (passed in, so that opening can use
// this module without it using opening in turn).
export function restoreAfterCrash(open) {
  const params = new URLSearchParams(location.search);
  if (!params.has('restored')) return;
  // A later reload is an ordinary reload again.
  history.replaceState(null, '', location.pathname);
  if (params.get('restored') === 'failed') {
    showFailure();
    return;
  }
  let path = null;
  try {
    path = sessionStorage.getItem(key);
  } catch {
    path = null;
  }
  showToast('The view stopped unexpectedly and was restored.', true);
  if (path) open(path);
}
