// Which of the page's style rules the rendered document needs, and how they
// read inside its shadow root: there the host element is ":host", and rules
// about the page's own controls (ids, the root, the dialog) have no place.

// A selector that is about the page around the document.
const pageSelector = /#|:root|(^|[\s>+~(,])(html|body|dialog)\b|::backdrop|\.about-/;

// Splits a selector list at its top-level commas.
export function selectorsOf(list) {
  const result = [];
  let depth = 0;
  let start = 0;
  for (let i = 0; i < list.length; i += 1) {
    const c = list[i];
    if (c === '(' || c === '[') depth += 1;
    else if ((c === ')' || c === ']') && depth > 0) depth -= 1;
    else if (c === ',' && depth === 0) {
      result.push(list.slice(start, i).trim());
      start = i + 1;
    }
  }
  result.push(list.slice(start).trim());
  return result.filter((selector) => selector !== '');
}

// The selector list as it applies inside the document's shadow root, or null
// when none of its selectors is about the document.
export function documentSelector(list) {
  const kept = selectorsOf(list)
    .filter((selector) => !pageSelector.test(selector))
    .map((selector) => selector.replace(/\.markdown-body(?![\w-])/g, ':host'));
  return kept.length === 0 ? null : kept.join(', ');
}

// The style sheet text for the shadow root from a list of rules, each
// { selector, declarations } or { media, rules }. Font faces and other
// at-rules are left out: those of the page serve the shadow root as well.
export function documentSheetText(rules) {
  const parts = [];
  for (const rule of rules) {
    if (rule.media !== undefined) {
      const inner = documentSheetText(rule.rules);
      if (inner !== '') parts.push(`@media ${rule.media} {\n${inner}}\n`);
    } else {
      const selector = documentSelector(rule.selector);
      if (selector !== null) parts.push(`${selector} { ${rule.declarations} }\n`);
    }
  }
  return parts.join('');
}
