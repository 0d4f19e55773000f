// Draws the document's diagrams with the diagram library: loaded by the page
// only when a document holds a diagram. Diagrams are drawn one per task,
// with a break between them, so a document with many keeps answering; each
// is drawn again when the theme changes.
import mermaid from 'mermaid';
import { documentRoot } from './docRoot.js';
import {
  diagramClass, diagramErrorClass, diagramSourceClass, sourceAttribute,
} from './diagramFence.js';
import DOMPurify from 'dompurify';
import {
  allowedValue, declarations, filterStyle, styleAttributeHook,
} from './styleFilter.js';
import { nextTask } from './tasks.js';

// The document decides what its diagram shows, never how the library
// behaves: a diagram's own settings line cannot loosen the security level,
// turn on HTML labels (markup outside the SVG profile) or bring in style
// sheets, fonts or a theme of its own. The theme follows the page's.
const locked = [
  'secure', 'securityLevel', 'startOnLoad', 'maxTextSize', 'maxEdges', 'suppressErrorRendering',
  'htmlLabels', 'flowchart', 'theme', 'themeCSS', 'themeVariables', 'darkMode', 'fontFamily',
  'altFontFamily', 'dompurifyConfig', 'deterministicIds', 'deterministicIDSeed', 'look', 'layout',
  'elk', 'icons', 'legacyMathML', 'forceLegacyMathML',
];

function settings(theme) {
  return {
    startOnLoad: false,
    securityLevel: 'strict',
    suppressErrorRendering: true,
    htmlLabels: false,
    flowchart: { htmlLabels: false },
    theme: theme === 'dark' ? 'dark' : 'default',
    fontFamily: 'sans-serif',
    maxTextSize: 100_000,
    secure: locked,
  };
}

// The library colours shapes with SVG paint properties in style attributes
// (a node's own colours, a pie's legend); they draw nothing outside the
// drawing. They pass, with values that load nothing, and the rest of a style
// attribute meets the document's rules.
const paintProperty = /^(fill|stroke|stop-color|stop-opacity|fill-opacity|stroke-opacity|stroke-width|stroke-dasharray|stroke-dashoffset|stroke-linecap|stroke-linejoin)$/i;

function diagramStyleHook(node, data) {
  if (data.attrName !== 'style') {
    styleAttributeHook(node, data);
    return;
  }
  const all = declarations(data.attrValue);
  const paint = all.filter(([name, value]) => paintProperty.test(name.trim()) && allowedValue(value));
  const rest = filterStyle(all.filter(([name]) => !paintProperty.test(name.trim()))
    .map(([name, value]) => `${name}:${value}`).join(';'));
  const kept = [rest, ...paint.map(([name, value]) => `${name.trim().toLowerCase()}:${value}`)].filter(Boolean).join(';');
  if (kept === '') data.keepAttr = false;
  else data.attrValue = kept;
}

// A private sanitizer, so that its rules for style attributes reach nothing
// but the drawings.
const purify = DOMPurify(window);
purify.addHook('uponSanitizeAttribute', diagramStyleHook);

// What a drawing may hold once sanitized: SVG and its style, nothing that
// runs or loads. Links lose their address (their text stays), so a diagram
// sends the reader nowhere.
const svgOptions = Object.freeze({
  USE_PROFILES: { svg: true, svgFilters: true },
  RETURN_DOM_FRAGMENT: true,
  FORBID_TAGS: ['a', 'foreignObject', 'image', 'use', 'script', 'animate', 'set', 'animateMotion', 'animateTransform'],
  FORBID_ATTR: ['href', 'xlink:href', 'data-path'],
});

let appliedTheme = null;
let serial = 0;

function messageOf(error) {
  const text = String(error?.message ?? error ?? '').trim();
  return text || 'The diagram could not be drawn';
}

// The library's style sheet for a drawing, cut down to the rules that stay
// inside it: style rules whose every selector starts at the drawing's id, and
// its animations. Nothing that loads (an address other than a fragment) and
// no other at-rule, so a text that got past the library could restyle
// neither the rest of the document nor its place in the page.
function scopedRules(text, id) {
  const sheet = new CSSStyleSheet();
  try {
    sheet.replaceSync(text);
  } catch {
    return '';
  }
  const scope = `#${id}`;
  const loads = /url\(\s*(?!['"]?#)/i;
  const kept = [];
  for (const rule of sheet.cssRules) {
    if (loads.test(rule.cssText)) continue;
    if (rule instanceof CSSKeyframesRule) kept.push(rule.cssText);
    else if (rule instanceof CSSStyleRule
      && rule.selectorText.split(',').every((selector) => {
        const trimmed = selector.trim();
        return trimmed === scope || trimmed.startsWith(`${scope} `) || trimmed.startsWith(`${scope}.`)
          || trimmed.startsWith(`${scope}>`) || trimmed.startsWith(`${scope}:`);
      })) {
      kept.push(rule.cssText);
    }
  }
  return kept.join('\n');
}

// Draws source in theme ("light" or "dark"): { svg } (a sanitized element
// of the page's document) or { message } with the library's complaint.
export async function drawDiagram(source, theme) {
  if (appliedTheme !== theme) {
    mermaid.initialize(settings(theme));
    appliedTheme = theme;
  }
  serial += 1;
  const id = `quillmere-diagram-${serial}`;
  let drawn;
  try {
    drawn = await mermaid.render(id, source);
  } catch (error) {
    return { message: messageOf(error) };
  } finally {
    // The library draws in a scratch element that a failure may leave behind.
    document.getElementById(id)?.remove();
    document.getElementById(`d${id}`)?.remove();
  }
  const svg = purify.sanitize(drawn.svg, svgOptions).firstElementChild;
  if (svg?.localName !== 'svg') return { message: 'The diagram could not be drawn' };
  for (const style of svg.querySelectorAll('style')) style.textContent = scopedRules(style.textContent, id);
  return { svg: document.importNode(svg, true) };
}

export function currentTheme() {
  const chosen = document.documentElement.getAttribute('data-theme');
  if (chosen === 'dark' || chosen === 'light') return chosen;
  return window.matchMedia('(prefers-color-scheme: dark)').matches ? 'dark' : 'light';
}

// The element that takes the place of a source block or of an earlier drawing.
function drawnElement(source, theme, result) {
  const element = document.createElement(result.svg ? 'figure' : 'div');
  element.className = result.svg ? diagramClass : diagramErrorClass;
  element.setAttribute(sourceAttribute, source);
  element.setAttribute('data-drawn-theme', theme);
  if (result.svg) {
    element.setAttribute('role', 'img');
    element.setAttribute('aria-label', source);
    element.append(result.svg);
  } else {
    element.textContent = result.message;
  }
  return element;
}

async function drawInPlace(element) {
  if (!element.isConnected) return;
  const theme = currentTheme();
  if (element.getAttribute('data-drawn-theme') === theme) return;
  const source = element.hasAttribute(sourceAttribute)
    ? element.getAttribute(sourceAttribute)
    : element.textContent.replace(/\n$/, '');
  const result = await drawDiagram(source, theme);
  // A newer document may have replaced this one meanwhile.
  if (element.isConnected) element.replaceWith(drawnElement(source, theme, result));
}

const queue = [];
let running = null;

async function drain() {
  try {
    while (queue.length > 0) {
      try {
        await drawInPlace(queue.shift());
      } catch {
        // One diagram that breaks the library leaves the others to be drawn.
      }
      await nextTask();
    }
  } finally {
    running = null;
  }
}

function enqueue(elements) {
  for (const element of elements) if (!queue.includes(element)) queue.push(element);
  if (queue.length > 0) running ??= drain();
}

// Queues every source block of the document not drawn yet.
export function drawPlacedDiagrams() {
  enqueue(documentRoot().querySelectorAll(`pre.${diagramSourceClass}`));
}

// Replaces the drawing of each element (of a detached copy) with one in the
// light theme; one that fails keeps its drawing.
export async function redrawLight(elements) {
  for (const element of elements) {
    const result = await drawDiagram(element.getAttribute(sourceAttribute) ?? '', 'light');
    if (!result.svg) continue;
    element.replaceChildren(element.ownerDocument.importNode(result.svg, true));
    element.setAttribute('data-drawn-theme', 'light');
    await nextTask();
  }
}

export async function whenDrawn() {
  while (running) await running;
}

// Drawings follow the theme: the page's choice or, on "auto", the system's.
function redrawAll() {
  enqueue(documentRoot().querySelectorAll(`.${diagramClass}, .${diagramErrorClass}, pre.${diagramSourceClass}`));
}
new MutationObserver(redrawAll).observe(document.documentElement, { attributes: true, attributeFilter: ['data-theme'] });
window.matchMedia('(prefers-color-scheme: dark)').addEventListener('change', redrawAll);
