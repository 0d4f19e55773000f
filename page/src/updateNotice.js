import { openUrl } from './host.js';
import { readSetting, writeSetting } from './settings.js';
import { showToast } from './toast.js';

// The offer the notice bar shows; the latest check that found one wins.
let currentOffer = null;

// The text of the notice bar for an offer.
export function noticeText(offer) {
  const line = `Quillmere ${offer.version} is available.`;
  return offer.notes ? `${line} ${offer.notes}` : line;
}

export function showOffer(offer) {
  currentOffer = offer;
  document.getElementById('update-text').textContent = noticeText(offer);
  document.getElementById('update-bar').hidden = false;
}

// Opens an address in the default browser; a refusal ends in an error toast.
export async function openInBrowser(url) {
  try {
    await openUrl(url);
  } catch (error) {
    const message = error instanceof Error && error.message ? error.message : String(error);
    showToast(`Could not open the browser: ${message}`, true);
  }
}

// Wires the bar's buttons. Download leaves the bar up so the user can retry.
export function initUpdateNotice() {
  document.getElementById('update-download').addEventListener('click', () => {
    if (currentOffer) openInBrowser(currentOffer.url);
  });
  document.getElementById('update-later').addEventListener('click', () => {
    if (currentOffer) writeSetting('updates.dismissed', currentOffer.version);
    document.getElementById('update-bar').hidden = true;
  });
}

// Arms the quiet check shortly after start. The setting is read when the timer
// fires, so turning it off in the About dialog meanwhile still counts.
// version: promise of the running version ('' outside the installed app);
// check: runs the website check for a version.
export function scheduleStartupCheck(version, check, delayMs = 4000) {
  setTimeout(async () => {
    if (readSetting('updates.auto') === 'off') return;
    const running = await version;
    if (!running) return;
    let offer;
    try {
      offer = await check(running);
    } catch {
      return;
    }
    if (offer && offer.version !== readSetting('updates.dismissed')) showOffer(offer);
  }, delayMs);
}
