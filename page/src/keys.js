import { chooseAndOpen } from './open.js';
import { openSaveMenu } from './save.js';

// The window's shortcuts: Ctrl/Cmd+O opens a file (Shift or Alt may be held as
// well), Ctrl/Cmd+Shift+S opens the Save as menu once a document is open.
export function onKeyDown(event) {
  if (!event.ctrlKey && !event.metaKey) return;
  const key = (event.key ?? '').toLowerCase();
  if (key === 'o') {
    event.preventDefault();
    chooseAndOpen();
  } else if (key === 's' && event.shiftKey && !document.getElementById('save').disabled) {
    event.preventDefault();
    openSaveMenu();
  }
}

export function initKeys() {
  window.addEventListener('keydown', onKeyDown);
}
