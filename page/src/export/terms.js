// Terms that both converters read the rendered document by.

// The characters that count as white space when text is collapsed or trimmed.
const SPACE = '\\u0009-\\u000D\\u0020\\u00A0\\u1680\\u2000-\\u200A\\u2028\\u2029\\u202F\\u205F\\u3000\\uFEFF';
const spaceRuns = new RegExp(`[${SPACE}]+`, 'g');
const leadingSpace = new RegExp(`^[${SPACE}]+`);
const trailingSpace = new RegExp(`[${SPACE}]+$`);
const anythingButSpace = new RegExp(`[^${SPACE}]`);

export const collapseSpace = (text) => text.replace(spaceRuns, ' ');
export const trim = (text) => text.replace(leadingSpace, '').replace(trailingSpace, '');
export const trimEnd = (text) => text.replace(trailingSpace, '');
export const isBlank = (text) => !anythingButSpace.test(text);

// Widths, underlines and padding count UTF-16 code units, as strings do.
export const lengthOf = (text) => text.length;

const BLOCK_TAGS = new Set([
  'P', 'H1', 'H2', 'H3', 'H4', 'H5', 'H6', 'UL', 'OL', 'PRE', 'BLOCKQUOTE', 'TABLE', 'HR',
  'DIV', 'SECTION', 'DETAILS', 'SUMMARY', 'ARTICLE', 'DL', 'DT', 'DD', 'FIGURE',
]);

export const isElement = (node) => node.nodeType === 1;
export const isText = (node) => node.nodeType === 3;
export const hasClass = (element, name) => element.classList?.contains(name) ?? false;

// Block elements break the inline flow; everything else (list items and table
// cells included) is read as inline content by its parent.
export function isBlock(node) {
  return isElement(node) && (BLOCK_TAGS.has(node.tagName) || hasClass(node, 'katex-display'));
}

// KaTeX keeps the formula's source in a MathML annotation.
export function texSource(element) {
  for (const annotation of element.getElementsByTagName('annotation')) {
    if (annotation.getAttribute('encoding') === 'application/x-tex') return trim(annotation.textContent);
  }
  return element.textContent;
}

// An image or a failed image's fallback, as words.
export function altText(element) {
  const alt = element.getAttribute('alt');
  if (alt) return trim(alt);
  const fallback = element.querySelector('.img-fallback-alt');
  if (fallback && fallback.textContent) return trim(fallback.textContent);
  return 'image';
}

// Only these addresses lead somewhere outside the document.
export function isExternal(href) {
  return /^(https?|mailto):/i.test(href);
}

// An ordered list's first number, read like the browser reads the attribute.
export function startValue(list) {
  const match = /^[\t\n\f\r ]*([+-]?\d+)/.exec(list.getAttribute('start') ?? '');
  if (!match) return 1;
  const value = Number.parseInt(match[1], 10);
  return Number.isSafeInteger(value) ? value : 1;
}
