import { dragEvents, invoke, listen, openDialog, setTitle } from './host.js';
import { documentFolder, fileNameOf, resolvePath } from './paths.js';
import { RenderSuperseded, renderDocument, stopRendering, whenRendered } from './render.js';
import { rememberDocument } from './restore.js';

// Extensions offered by the open dialog; links to them open in place.
export const markdownExtensions = Object.freeze(['md', 'markdown', 'mdown', 'mkd', 'txt']);

const openFilters = [
  { name: 'Markdown', extensions: [...markdownExtensions] },
  { name: 'All files', extensions: ['*'] },
];

// The path of the document last opened successfully; null before the first.
let currentPath = null;

export function getCurrentPath() {
  return currentPath;
}

function messageOf(error) {
  return error instanceof Error ? error.message : String(error);
}

function showFailure(error) {
  const empty = document.getElementById('empty');
  empty.textContent = `Could not open file: ${messageOf(error)}`;
  empty.hidden = false;
  document.getElementById('content').hidden = true;
}

// The document on screen is now the one at path.
function adopt(path) {
  currentPath = path;
  rememberDocument(path);
  const name = fileNameOf(path);
  const label = document.getElementById('filename');
  label.textContent = name;
  label.title = path;
  setTitle(`${name} — Quillmere`).catch(() => {});
  document.getElementById('save').disabled = false;
}

// Reads and shows the file at path. Never throws: a failure replaces the view
// with its message, while the label, title, Save as and currentPath keep
// describing the last document that was shown. Opens are not queued: the
// read that completes last decides what is shown, so a read that completes
// (or fails) stops any render still in progress.
export async function openDocument(path) {
  let text;
  try {
    text = await invoke('read_markdown', { path });
  } catch (error) {
    stopRendering();
    showFailure(error);
    return;
  }
  try {
    // The label, title and Save as follow once the document is on screen: if
    // rendering fails before that, the hidden content still holds the
    // previous document, and Save as must keep exporting it under its name.
    await renderDocument(text, path, { onShown: () => adopt(path) });
  } catch (error) {
    if (error instanceof RenderSuperseded) return;
    showFailure(error);
  }
}

// Shows the open dialog and opens the chosen file; cancelling does nothing.
export async function chooseAndOpen() {
  let path;
  try {
    path = await openDialog(openFilters);
  } catch {
    return;
  }
  if (typeof path === 'string' && path !== '') await openDocument(path);
}

// What a click on a link in the document should do: scroll to an id, open a
// Markdown file beside the document, or nothing. Pure, so the rules can be
// read in one place.
export function linkAction(href, basePath) {
  if (href.startsWith('#')) {
    try {
      return { scrollTo: decodeURIComponent(href.slice(1)) };
    } catch {
      return null;
    }
  }
  // Web, mail and other scheme links, and drive-letter paths, stay put.
  if (/^[a-z][a-z0-9+.-]*:/i.test(href) || basePath === null) return null;
  const target = resolvePath(documentFolder(basePath), href);
  const dot = target.lastIndexOf('.');
  if (dot < 0) return null;
  return markdownExtensions.includes(target.slice(dot + 1).toLowerCase()) ? { open: target } : null;
}

// The element an in-page link points to. The document's own ids come first: a
// heading "About" has the id of the toolbar's About button.
function linkTarget(id) {
  for (const element of document.getElementById('content').querySelectorAll('[id]')) {
    if (element.id === id) return element;
  }
  return document.getElementById(id);
}

// A large document may still be placing its later blocks; a target not
// there yet is looked for again once they all are.
async function scrollToId(id) {
  let target = linkTarget(id);
  if (!target) {
    await whenRendered();
    target = linkTarget(id);
  }
  target?.scrollIntoView({ block: 'start', behavior: 'instant' });
}

const xlinkNamespace = 'http://www.w3.org/1999/xlink';

// The page never navigates away: every link click is handled here. Links are
// not only HTML anchors: image map areas, SVG anchors with xlink:href and
// MathML elements with href navigate too, so any element with an address
// in any namespace counts.
function onContentClick(event) {
  const link = event.target instanceof Element ? event.target.closest('[*|href]') : null;
  if (!link) return;
  event.preventDefault();
  const href = link.getAttribute('href') ?? link.getAttributeNS(xlinkNamespace, 'href') ?? '';
  const action = linkAction(href, currentPath);
  if (action?.scrollTo !== undefined) {
    scrollToId(action.scrollTo);
  } else if (action?.open !== undefined) {
    openDocument(action.open);
  }
}

// Installs the link handler.
export function initLinks() {
  document.getElementById('content').addEventListener('click', onContentClick);
}

export function initOpenButton() {
  document.getElementById('open').addEventListener('click', () => chooseAndOpen());
}

// Subscribes to the ways the host hands the page a file, then opens the file
// named on the command line. Failures here are background noise: ignored.
export function initFileSources() {
  // Only the first dropped file opens; the other drag notifications need nothing.
  listen(dragEvents.drop, ({ payload }) => {
    const paths = payload?.paths;
    if (Array.isArray(paths) && paths.length > 0) openDocument(paths[0]);
  }).catch(() => {});
  listen('open-file', ({ payload }) => {
    if (typeof payload === 'string' && payload !== '') openDocument(payload);
  }).catch(() => {});
  invoke('initial_file').then((path) => {
    if (typeof path === 'string' && path !== '') openDocument(path);
  }, () => {});
}
