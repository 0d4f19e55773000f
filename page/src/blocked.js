// What the page refused to load for the open document: pictures and other
// resources on remote servers. The toolbar says how many there are, and a
// click lists their addresses, so that the reader sees what stayed away.

const remoteAddress = /^(?:(?:https?|ftps?|wss?):|\/\/)/i;
const xlinkNamespace = 'http://www.w3.org/1999/xlink';

// Where each kind of element names something it would load, and whether
// that is a picture.
const sources = [
  ['img', 'src', true],
  ['img', 'srcset', true],
  ['input', 'src', true],
  ['picture source', 'src', true],
  ['picture source', 'srcset', true],
  ['image', 'href', true],
  ['video', 'poster', true],
  ['video', 'src', false],
  ['audio', 'src', false],
  ['video source, audio source', 'src', false],
  ['track', 'src', false],
  ['iframe, embed', 'src', false],
  ['object', 'data', false],
];

function addressesOf(value, list) {
  // A srcset names several addresses, each followed by its size.
  return list === 'srcset'
    ? value.split(',').map((part) => part.trim().split(/\s+/, 1)[0]).filter(Boolean)
    : [value.trim()];
}

// Every element that may name something to load.
const anySource = [...new Set(sources.map(([selector]) => selector))].join(', ');

// The remote resources in root in document order, as { address, picture }.
// A picture the program pointed at a local file (data-path) loads from this
// computer, whatever its address looks like.
export function remoteResources(root) {
  const found = [];
  for (const element of root.querySelectorAll(anySource)) {
    for (const [selector, name, picture] of sources) {
      if (!element.matches(selector)) continue;
      if (name === 'src' && element.hasAttribute('data-path')) continue;
      const value = element.getAttribute(name)
        ?? (name === 'href' ? element.getAttributeNS(xlinkNamespace, 'href') : null);
      if (value === null) continue;
      for (const address of addressesOf(value, name)) {
        if (remoteAddress.test(address)) found.push({ address, picture });
      }
    }
  }
  return found;
}

// The toolbar's words for what was blocked; '' when nothing was.
export function blockedLabel(resources) {
  const pictures = resources.filter((resource) => resource.picture).length;
  const others = resources.length - pictures;
  const parts = [];
  if (pictures > 0) parts.push(`${pictures} remote ${pictures === 1 ? 'picture' : 'pictures'}`);
  if (others > 0) {
    const noun = others === 1 ? 'resource' : 'resources';
    parts.push(pictures > 0 ? `${others} other remote ${noun}` : `${others} remote ${noun}`);
  }
  return parts.length === 0 ? '' : `${parts.join(' and ')} blocked`;
}

// Each address once, pictures first, each kind in document order. A document
// is placed in batches whose size depends on the machine's pace, so the list
// is ordered the same whichever batch an address came in.
let shown = [];

function distinct(resources) {
  const seen = new Set();
  const once = resources.filter(({ address }) => !seen.has(address) && seen.add(address));
  return [...once.filter(({ picture }) => picture), ...once.filter(({ picture }) => !picture)];
}

// Records what the blocks about to be placed would load; fresh: they begin a
// new document.
export function showBlocked(resources, fresh) {
  const before = shown.length;
  shown = distinct(fresh ? resources : [...shown, ...resources]);
  if (!fresh && shown.length === before) return;
  const button = document.getElementById('blocked');
  if (!button) return;
  button.textContent = blockedLabel(shown);
  button.hidden = shown.length === 0;
  const dialog = document.getElementById('blocked-dialog');
  if (dialog?.open) fillList();
}

function fillList() {
  const list = document.getElementById('blocked-list');
  list.value = shown.map(({ address }) => address).join('\n');
  list.rows = Math.min(12, Math.max(3, shown.length));
  document.getElementById('blocked-summary').textContent =
    `${blockedLabel(shown)}. Quillmere loads nothing from the network; these addresses stay unvisited.`;
}

async function copyList() {
  const list = document.getElementById('blocked-list');
  const status = document.getElementById('blocked-copied');
  try {
    await navigator.clipboard.writeText(list.value);
  } catch {
    // Where the asynchronous clipboard is not offered, the selection is
    // copied the older way.
    list.select();
    if (!document.execCommand('copy')) {
      status.textContent = 'Select the addresses and copy them with Ctrl+C';
      return;
    }
  }
  status.textContent = 'Copied';
}

export function initBlocked() {
  const button = document.getElementById('blocked');
  const dialog = document.getElementById('blocked-dialog');
  button.addEventListener('click', () => {
    fillList();
    document.getElementById('blocked-copied').textContent = '';
    dialog.showModal();
    document.getElementById('blocked-list').select();
  });
  document.getElementById('blocked-copy').addEventListener('click', () => copyList());
}
