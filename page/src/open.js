import { offerSave } from './exportState.js';
import { dragEvents, invoke, listen, openDialog, setTitle } from './host.js';
import { documentFolder, fileNameOf, resolvePath } from './paths.js';
import { RenderSuperseded, renderDocument, stopRendering, whenRendered } from './render.js';
import { rememberDocument } from './restore.js';
import { fragmentTarget } from './slugs.js';
import { documentHost, documentRoot } from './docRoot.js';
import { readingPosition, recordJump, recordOpen } from './navigation.js';
import { closeLinkBar, externalAddress, offerLink } from './linkBar.js';
import { startBusy } from './loading.js';
import { watchDocument } from './watch.js';

// Extensions offered by the open dialog; links to them open in place.
export const markdownExtensions = Object.freeze(['md', 'markdown', 'mdown', 'mkd', 'txt']);

const openFilters = [
  { name: 'Markdown', extensions: [...markdownExtensions] },
  { name: 'All files', extensions: ['*'] },
];

// The path of the document last opened successfully; null before the first.
let currentPath = null;
// The text it was shown from.
let currentText = null;

export function getCurrentPath() {
  return currentPath;
}

export function getCurrentText() {
  return currentText;
}

function messageOf(error) {
  return error instanceof Error ? error.message : String(error);
}

function showFailure(error) {
  const empty = document.getElementById('empty');
  empty.textContent = `Could not open file: ${messageOf(error)}`;
  empty.hidden = false;
  documentHost().hidden = true;
}

// The document on screen is now the one at path.
function adopt(path, text, title) {
  // A web link offered from the previous document no longer belongs here.
  if (path !== currentPath) closeLinkBar();
  currentPath = path;
  currentText = text;
  rememberDocument(path);
  const name = fileNameOf(path);
  const label = document.getElementById('filename');
  label.textContent = name;
  label.title = path;
  // A title from the document's front matter leads; the file name stays.
  setTitle(title ? `${title} — ${name} — Quillmere` : `${name} — Quillmere`).catch(() => {});
  // Asked of the host after the title, which tells the reader the document is there.
  watchDocument(path);
  offerSave();
}

// Reads and shows the file at path. Never throws: a failure replaces the view
// with its message, while the label, title, Save as and currentPath keep
// describing the last document that was shown. Opens are not queued: the
// read that completes last decides what is shown, so a read that completes
// (or fails) stops any render still in progress. With a fragment (from a link
// such as "other.md#usage") the document opens at that place instead of its
// top; with scroll (Back and Forward) at that position. Each document shown
// becomes a visit in the page's history, unless it is shown again from there.
export async function openDocument(path, fragment = null, { scroll = null, visit = true } = {}) {
  const leaving = readingPosition();
  const stopBusy = startBusy(path);
  let text;
  try {
    text = await invoke('read_markdown', { path });
  } catch (error) {
    stopRendering();
    showFailure(error);
    stopBusy();
    return;
  }
  await showText(path, text, { fragment, scroll, visit, leaving, onShown: stopBusy });
  stopBusy();
}

// Shows text read from path as the open document. holdUntil and onShown are
// the renderer's (render.js); the place named by fragment or scroll is shown
// first; with visit, the document becomes a visit in the page's history
// (leaving: where the reader was).
export async function showText(path, text, {
  fragment = null, scroll = null, visit = false, leaving = null, holdUntil = null, onShown = () => {},
} = {}) {
  try {
    // The label, title and Save as follow once the document is on screen: if
    // rendering fails before that, the hidden content still holds the
    // previous document, and Save as must keep exporting it under its name.
    await renderDocument(text, path, {
      holdUntil,
      onShown: ({ title }) => {
        adopt(path, text, title);
        if (visit) recordOpen(path, fragment, leaving);
        placeAt(fragment, scroll);
        onShown();
      },
    });
  } catch (error) {
    if (error instanceof RenderSuperseded) return;
    showFailure(error);
  }
}

// Shows the open dialog and opens the chosen file; cancelling does nothing.
export async function chooseAndOpen() {
  let path;
  try {
    path = await openDialog(openFilters, currentPath);
  } catch {
    return;
  }
  if (typeof path === 'string' && path !== '') await openDocument(path);
}

// The percent-decoded text after the first "#" of href; null when there is
// none or it cannot be decoded.
function fragmentOf(href) {
  const at = href.indexOf('#');
  if (at < 0) return null;
  try {
    return decodeURIComponent(href.slice(at + 1));
  } catch {
    return null;
  }
}

// What a click on a link in the document should do: scroll to an id, open a
// Markdown file beside the document (at a fragment when the link names one),
// or nothing. Pure, so the rules can be read in one place.
export function linkAction(href, basePath) {
  if (href.startsWith('#')) {
    const fragment = fragmentOf(href);
    return fragment === null ? null : { scrollTo: fragment };
  }
  // Web, mail and other scheme links, and drive-letter paths, stay put.
  if (/^[a-z][a-z0-9+.-]*:/i.test(href) || basePath === null) return null;
  const target = resolvePath(documentFolder(basePath), href);
  const dot = target.lastIndexOf('.');
  if (dot < 0 || !markdownExtensions.includes(target.slice(dot + 1).toLowerCase())) return null;
  const fragment = fragmentOf(href);
  return fragment ? { open: target, fragment } : { open: target };
}

// Scrolls the document to the place a fragment names, when there is one. A
// large document may still be placing its later blocks; a target not there
// yet is looked for again once they all are. Resolves to whether it was found.
async function scrollToFragment(fragment) {
  let target = fragmentTarget(documentRoot(), fragment);
  if (!target) {
    await whenRendered();
    target = fragmentTarget(documentRoot(), fragment);
  }
  target?.scrollIntoView({ block: 'start', behavior: 'instant' });
  return Boolean(target);
}

// A jump inside the open document (a link to "#part", an outline entry)
// that Back returns from.
export async function jumpToFragment(fragment) {
  const leaving = readingPosition();
  if ((await scrollToFragment(fragment)) && currentPath !== null) recordJump(currentPath, fragment, leaving);
}

// Puts the reader at a remembered position, or else at the fragment. A
// position beyond the blocks placed so far is set again once all are there.
async function placeAt(fragment, scroll) {
  if (scroll === null) {
    if (fragment !== null) await scrollToFragment(fragment);
    return;
  }
  const scroller = document.getElementById('scroll');
  scroller.scrollTop = scroll;
  if (Math.abs(scroller.scrollTop - scroll) > 1) {
    await whenRendered();
    scroller.scrollTop = scroll;
  }
}

// Shows a visit from the page's history again: its document (read afresh
// unless it is the one on screen) at the place the reader left it.
export async function showVisit({ path, fragment, scroll }) {
  if (path === currentPath && !documentHost().hidden) await placeAt(fragment, scroll ?? (fragment === null ? 0 : null));
  else await openDocument(path, fragment, { scroll, visit: false });
}

const xlinkNamespace = 'http://www.w3.org/1999/xlink';
const svgNamespace = 'http://www.w3.org/2000/svg';
const mathNamespace = 'http://www.w3.org/1998/Math/MathML';

// Elements that navigate when clicked: HTML anchors and image map areas, SVG
// anchors (href or xlink:href) and MathML elements with href. Other elements
// with an address, such as an SVG image, only load it.
function isLink(element) {
  const hasHref = element.hasAttribute('href') || element.hasAttributeNS(xlinkNamespace, 'href');
  if (!hasHref) return false;
  if (element.namespaceURI === mathNamespace) return true;
  if (element.namespaceURI === svgNamespace) return element.localName === 'a';
  return element.localName === 'a' || element.localName === 'area';
}

// The link a click landed in, from the clicked element outwards.
function linkAround(target) {
  let element = target instanceof Element ? target : (target?.parentElement ?? null);
  while (element !== null && !isLink(element)) element = element.parentElement;
  return element;
}

// The page never navigates away: every link click is handled here.
function onContentClick(event) {
  const link = linkAround(event.target);
  if (!link) return;
  event.preventDefault();
  const href = link.getAttribute('href') ?? link.getAttributeNS(xlinkNamespace, 'href') ?? '';
  const action = linkAction(href, currentPath);
  if (action?.scrollTo !== undefined) jumpToFragment(action.scrollTo);
  else if (action?.open !== undefined) openDocument(action.open, action.fragment ?? null);
  else if (externalAddress(href) !== null) offerLink(externalAddress(href));
}

// Installs the link handler.
export function initLinks() {
  documentRoot().addEventListener('click', onContentClick);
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
