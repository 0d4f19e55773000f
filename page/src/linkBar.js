// Web and mail links in the document never load in the view. A click shows
// a bar with the whole address, and only the reader's choice there hands it
// to the desktop's own handler (through the host) or to the clipboard.
import { invoke } from './host.js';
import { showToast } from './toast.js';

export { externalAddress } from './externalAddress.js';

let offered = '';

function bar() {
  return document.getElementById('link-bar');
}

export function offerLink(address) {
  offered = address;
  document.getElementById('link-address').textContent = address;
  document.getElementById('link-address').title = address;
  bar().hidden = false;
  document.getElementById('link-open').focus();
}

export function closeLinkBar() {
  bar().hidden = true;
}

async function openOffered() {
  const address = offered;
  closeLinkBar();
  try {
    await invoke('open_external', { url: address });
  } catch (error) {
    showToast(`Could not open the browser: ${error.message}`, true);
  }
}

// The clipboard interface needs a secure origin, which the page's own
// scheme may not count as; copying a selection works from a click anywhere.
async function copyOffered() {
  const address = offered;
  let copied = false;
  try {
    await navigator.clipboard.writeText(address);
    copied = true;
  } catch {
    const field = document.createElement('textarea');
    field.value = address;
    field.setAttribute('readonly', '');
    field.style.position = 'fixed';
    field.style.opacity = '0';
    document.body.append(field);
    field.select();
    try {
      copied = document.execCommand('copy');
    } catch {
      copied = false;
    }
    field.remove();
  }
  closeLinkBar();
  showToast(copied ? 'Address copied' : 'Could not copy the address', !copied);
}

export function initLinkBar() {
  document.getElementById('link-open').addEventListener('click', () => openOffered());
  document.getElementById('link-copy').addEventListener('click', () => copyOffered());
  document.getElementById('link-close').addEventListener('click', () => closeLinkBar());
  bar().addEventListener('keydown', (event) => {
    if (event.key === 'Escape') {
      event.preventDefault();
      closeLinkBar();
    }
  });
}
