// What a document's inline styles may do. A document needs alignment, sizes,
// colours, spacing, borders and fonts to look right; it never needs to leave
// the flow of the text (fixed or absolute positioning could lay a fake
// toolbar, prompt or notice over the page's own), nor filters, reflections,
// masks, transforms or animations, which can hold the page for minutes. So
// only named properties pass, and only values that load nothing.

// Property families: a name passes when it is one of these or starts with one
// of them and "-" (margin-top, border-left-color, font-variant-numeric).
const allowedFamilies = [
  'color', 'background', 'opacity', 'visibility',
  'text-align', 'text-align-last', 'text-decoration', 'text-indent', 'text-transform',
  'text-overflow', 'text-wrap', 'text-underline-offset', 'text-underline-position', 'text-emphasis',
  'font', 'line-height', 'letter-spacing', 'word-spacing', 'white-space', 'word-break',
  'overflow-wrap', 'word-wrap', 'hyphens', 'tab-size', 'vertical-align', 'direction', 'unicode-bidi',
  'writing-mode',
  'width', 'height', 'min-width', 'min-height', 'max-width', 'max-height',
  'inline-size', 'block-size', 'min-inline-size', 'min-block-size', 'max-inline-size', 'max-block-size',
  'aspect-ratio', 'object-fit', 'object-position', 'box-sizing',
  'margin', 'padding', 'border', 'outline', 'display', 'float', 'clear', 'overflow',
  'list-style-type', 'list-style-position',
  'border-collapse', 'border-spacing', 'caption-side', 'empty-cells', 'table-layout',
  'flex', 'justify-content', 'justify-items', 'justify-self', 'align-content', 'align-items',
  'align-self', 'place-content', 'place-items', 'place-self', 'gap', 'row-gap', 'column-gap',
  'order', 'grid-template-columns', 'grid-template-rows', 'grid-column', 'grid-row',
  'grid-auto-flow', 'grid-auto-columns', 'grid-auto-rows',
  'column-count', 'column-width', 'columns', 'column-rule', 'break-inside', 'break-before', 'break-after',
  // Formulas: KaTeX shifts the parts of a formula with offsets inside boxes
  // its own style sheet positions relatively, and shades some with a shadow.
  // Offsets move nothing without a positioned box, and a relatively
  // positioned box stays inside the document's contained host.
  'top', 'right', 'bottom', 'left', 'text-shadow',
];

// Positioning that keeps a box in the flow of the text.
const inFlowPositions = new Set(['static', 'relative']);

// Within those families, what could draw beyond the box or tie a background
// to the window instead of the text.
const refusedFamilies = ['border-image', 'outline-offset', 'background-attachment'];

// WebKit lists some longhands with a prefix (border-spacing comes back as
// -webkit-border-horizontal-spacing); the unprefixed name decides.
const vendorPrefix = /^-(webkit|moz|ms|o)-/;

const inFamily = (name, family) => name === family || name.startsWith(`${family}-`);

// True when a declaration of property name passes.
export function allowedProperty(name) {
  const plain = name.trim().toLowerCase().replace(vendorPrefix, '');
  if (refusedFamilies.some((family) => inFamily(plain, family))) return false;
  if (plain === 'border-horizontal-spacing' || plain === 'border-vertical-spacing') return true;
  return allowedFamilies.some((family) => inFamily(plain, family));
}

// Values that would fetch something or that hide a name behind escapes.
const refusedValue = /\\|\b(url|image|image-set|cross-fade|element|expression|src|paint)\s*\(/i;

export function allowedValue(value) {
  return !refusedValue.test(value);
}

// Splits a style attribute into [name, value] pairs at ";" and ":" outside
// strings, parentheses and comments. Comments are dropped.
export function declarations(text) {
  const result = [];
  let part = '';
  let quote = null;
  let depth = 0;
  const finish = () => {
    const colon = part.indexOf(':');
    if (colon > 0) result.push([part.slice(0, colon).trim(), part.slice(colon + 1).trim()]);
    part = '';
  };
  for (let i = 0; i < text.length; i += 1) {
    const c = text[i];
    if (quote !== null) {
      part += c;
      if (c === '\\' && i + 1 < text.length) part += text[++i];
      else if (c === quote) quote = null;
    } else if (c === '/' && text[i + 1] === '*') {
      const end = text.indexOf('*/', i + 2);
      i = end < 0 ? text.length : end + 1;
      part += ' ';
    } else if (c === ';' && depth === 0) {
      finish();
    } else {
      if (c === '"' || c === "'") quote = c;
      else if (c === '(') depth += 1;
      else if (c === ')' && depth > 0) depth -= 1;
      part += c;
    }
  }
  finish();
  return result;
}

// The style attribute text with every declaration that may not pass removed;
// unchanged when all pass (the exporters read the renderer's alignment
// styles as written).
function allowedDeclaration(name, value) {
  if (!/^-?[a-z][a-z-]*$/i.test(name) || !allowedValue(value)) return false;
  if (name.toLowerCase() === 'position') return inFlowPositions.has(value.trim().toLowerCase());
  return allowedProperty(name);
}

const offsets = new Set(['top', 'right', 'bottom', 'left']);

export function filterStyle(text) {
  const all = declarations(text);
  // Offsets meant for a box taken out of the flow go with its positioning.
  const leavesFlow = all.some(([name, value]) => name.trim().toLowerCase() === 'position'
    && !inFlowPositions.has(value.trim().toLowerCase()));
  const kept = all.filter(([name, value]) => allowedDeclaration(name, value)
    && !(leavesFlow && offsets.has(name.trim().toLowerCase())));
  if (kept.length === all.length && !text.includes('/*')) return text;
  return kept.map(([name, value]) => `${name.toLowerCase()}:${value}`).join(';');
}

// SVG attributes that apply a filter or mask defined in the document.
const refusedSvgAttributes = new Set(['filter', 'mask']);

// A DOMPurify hook (uponSanitizeAttribute) that applies the rules above to
// every style attribute, and drops filter and mask references from SVG.
export function styleAttributeHook(node, data) {
  if (data.attrName === 'style') {
    const filtered = filterStyle(data.attrValue);
    if (filtered === '') data.keepAttr = false;
    else data.attrValue = filtered;
  } else if (refusedSvgAttributes.has(data.attrName) && node.namespaceURI === 'http://www.w3.org/2000/svg') {
    data.keepAttr = false;
  }
}
