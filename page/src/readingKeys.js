// Keys for reading: Alt+Left / Alt+Right go back and forward, F9 shows or
// hides the outline, Ctrl+Plus / Ctrl+Minus / Ctrl+0 zoom the document.
import { goBack, goForward } from './navigation.js';
import { toggleOutline } from './outline.js';
import { resetZoom, zoomIn, zoomKey, zoomOut } from './zoom.js';

const zoomActions = { in: zoomIn, out: zoomOut, reset: resetZoom };

export function onReadingKey(event) {
  const plain = !event.ctrlKey && !event.metaKey && !event.shiftKey;
  if (plain && event.altKey && (event.key === 'ArrowLeft' || event.key === 'ArrowRight')) {
    event.preventDefault();
    if (event.key === 'ArrowLeft') goBack();
    else goForward();
    return;
  }
  if (plain && !event.altKey && event.key === 'F9') {
    event.preventDefault();
    toggleOutline();
    return;
  }
  const zoom = zoomKey(event);
  if (zoom !== null) {
    event.preventDefault();
    zoomActions[zoom]();
  }
}

export function initReadingKeys() {
  window.addEventListener('keydown', onReadingKey);
}
