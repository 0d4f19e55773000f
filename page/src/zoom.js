// The document's zoom: Ctrl+Plus, Ctrl+Minus, Ctrl+0 and Ctrl+wheel scale the
// rendered document only, never the toolbar or the bars, and the level is
// remembered. The scale lives in one style variable that only the screen
// uses, so a printout (the PDF export) is always at its natural size.
import { readSetting, writeSetting } from './settings.js';
import { showToast } from './toast.js';
import { stepZoom, storedZoom } from './zoomLevels.js';

export { zoomKey } from './zoomLevels.js';

const key = 'zoom';

let level = 1;

export function currentZoom() {
  return level;
}

function apply(value) {
  const scroller = document.getElementById('scroll');
  // The same share of the document stays read after the scale changes.
  const share = scroller.scrollHeight > 0 ? scroller.scrollTop / scroller.scrollHeight : 0;
  level = value;
  document.documentElement.style.setProperty('--document-zoom', String(value));
  scroller.scrollTop = share * scroller.scrollHeight;
}

export function setZoom(value, { announce = true } = {}) {
  apply(value);
  writeSetting(key, String(value));
  if (announce) showToast(`Zoom ${Math.round(value * 100)}%`);
}

export const zoomIn = () => setZoom(stepZoom(level, 1));
export const zoomOut = () => setZoom(stepZoom(level, -1));
export const resetZoom = () => setZoom(1);

// A wheel's notch is one step; a touchpad's many small scrolls add up to
// one step per notch's worth, so the zoom does not race away.
const notch = 50;
let wheelSum = 0;

function onWheel(event) {
  if (!event.ctrlKey || event.deltaY === 0) return;
  event.preventDefault();
  const pixels = event.deltaMode === 0 ? event.deltaY : Math.sign(event.deltaY) * notch;
  if (Math.sign(pixels) !== Math.sign(wheelSum)) wheelSum = 0;
  wheelSum += pixels;
  if (Math.abs(wheelSum) < notch) return;
  wheelSum = 0;
  setZoom(stepZoom(level, pixels < 0 ? 1 : -1));
}

export function initZoom() {
  apply(storedZoom(readSetting(key)));
  window.addEventListener('wheel', onWheel, { passive: false });
}
