// The Save as control: its menu and keys, the save dialog, and one export at
// a time through the exporter module, which is loaded on the first save.
import { exportRunning, setExportRunning } from './exportState.js';
import { saveDialog } from './host.js';
import { getCurrentPath } from './open.js';
import { fileNameOf } from './paths.js';
import { lightDrawingsIn, whenDiagramsDrawn } from './diagrams.js';
import { detachedCopy } from './pictures.js';
import { typesetCopy } from './formulas.js';
import { whenRendered } from './render.js';
import { defaultSavePath } from './savePath.js';
import { documentRoot } from './docRoot.js';
import { showToast } from './toast.js';

const formats = {
  txt: { filter: 'Plain text', extension: 'txt' },
  docx: { filter: 'Word document', extension: 'docx' },
  pdf: { filter: 'PDF', extension: 'pdf' },
};

let exporter = null;

// How long a PDF export waits for the pictures of its copy, in milliseconds.
const picturesWait = 5000;

const saveButton = () => document.getElementById('save');
const saveMenu = () => document.getElementById('save-menu');
const menuItems = () => Array.from(saveMenu().querySelectorAll('[role="menuitem"]'));

function setMenuOpen(open) {
  saveMenu().hidden = !open;
  saveButton().setAttribute('aria-expanded', String(open));
  if (open) menuItems()[0]?.focus();
}

// Opens the menu with focus on its first item (the window's shortcut).
export function openSaveMenu() {
  if (saveButton().disabled) return;
  setMenuOpen(true);
}

function moveFocus(step) {
  const items = menuItems();
  if (items.length === 0) return;
  const at = items.indexOf(document.activeElement);
  const from = at < 0 ? (step > 0 ? -1 : 0) : at;
  items[(from + step + items.length) % items.length].focus();
}

function messageOf(error) {
  return error instanceof Error ? error.message : String(error);
}

// Loaded once; a failed load is tried again on the next save.
function loadExporter() {
  exporter ??= import('./export/index.js').catch((error) => {
    exporter = null;
    throw error;
  });
  return exporter;
}

// Prints shown (a detached copy of a document) to a PDF file at path. The
// printout takes what the page displays, so the copy stands in for the
// content while the host prints: a document opened meanwhile, or a failed
// open that hid the content, cannot change what is printed.
async function printCopy(module, shown, path) {
  const copy = document.createElement('div');
  copy.id = 'print-copy';
  copy.className = 'markdown-body';
  copy.append(...shown.childNodes);
  document.getElementById('scroll').append(copy);
  const root = document.documentElement;
  try {
    // The copy's pictures load anew (from the cache); wait until each has
    // loaded or failed, or the printout may show them empty. A picture that
    // never finishes loading must not hold the export up for good.
    const pictures = Promise.all(Array.from(copy.querySelectorAll('img'), (img) => img.decode().catch(() => {})));
    await Promise.race([pictures, new Promise((resolve) => { setTimeout(resolve, picturesWait); })]);
    // Long tables are split into pages while the copy is laid out as it
    // prints: a page wide, with the print rules.
    const page = await module.pdfPage();
    copy.style.width = `${page.width}px`;
    copy.setAttribute('data-measure', '');
    try {
      module.fitTablesToPages(copy, page);
    } finally {
      copy.removeAttribute('data-measure');
      copy.style.removeProperty('width');
    }
    root.setAttribute('data-print', 'copy');
    await module.savePdf(path);
  } finally {
    root.removeAttribute('data-print');
    copy.remove();
  }
}

async function runExport(format, path, shown) {
  const module = await loadExporter();
  if (format === 'txt') {
    await module.writeBytes(path, new TextEncoder().encode(module.toText(shown)));
  } else if (format === 'docx') {
    await module.writeBytes(path, await module.toDocx(shown));
  } else {
    await printCopy(module, shown, path);
  }
}

async function save(format) {
  setMenuOpen(false);
  const currentPath = getCurrentPath();
  if (currentPath === null || exportRunning()) return;
  // What the reader sees now is what is saved, whatever is opened while the
  // dialog asks or the export runs. A large document may still be placing
  // its later blocks; the export takes all of it.
  await whenRendered();
  await whenDiagramsDrawn();
  if (getCurrentPath() !== currentPath) {
    showToast('Could not save: another document was opened meanwhile', true);
    return;
  }
  const shown = detachedCopy(documentRoot());
  // Formulas still waiting for the view are set in the copy: the exports
  // read each formula's source from KaTeX's markup, and the printout shows it.
  typesetCopy(documentRoot(), shown);
  await lightDrawingsIn(shown);
  const { filter, extension } = formats[format];
  let path;
  try {
    path = await saveDialog(defaultSavePath(currentPath, extension), [{ name: filter, extensions: [extension] }]);
  } catch {
    return;
  }
  // Another export may have started while the dialog was open.
  if (typeof path !== 'string' || path === '' || exportRunning()) return;

  setExportRunning(true);
  const name = fileNameOf(path);
  showToast(`Saving ${name}\u2026`);
  try {
    await runExport(format, path, shown);
    showToast(`Saved ${name}`);
  } catch (error) {
    showToast(`Could not save: ${messageOf(error)}`, true);
  } finally {
    setExportRunning(false);
  }
}

export function initSave() {
  const button = saveButton();
  const menu = saveMenu();
  const wrap = document.getElementById('save-wrap');

  button.addEventListener('click', () => setMenuOpen(menu.hidden));
  document.addEventListener('click', (event) => {
    if (!wrap.contains(event.target)) setMenuOpen(false);
  });
  window.addEventListener('keydown', (event) => {
    if (event.key === 'Escape' && !menu.hidden) {
      setMenuOpen(false);
      button.focus();
    }
  });
  menu.addEventListener('keydown', (event) => {
    if (event.key !== 'ArrowDown' && event.key !== 'ArrowUp') return;
    event.preventDefault();
    moveFocus(event.key === 'ArrowDown' ? 1 : -1);
  });
  menu.addEventListener('click', (event) => {
    const format = event.target instanceof Element ? event.target.closest('[data-format]')?.dataset.format : undefined;
    if (format !== undefined && Object.hasOwn(formats, format)) save(format);
  });
}
