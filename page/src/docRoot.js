// The rendered document lives in a shadow root on the content element, apart
// from the page's own controls: its ids cannot take the page's, a label in it
// cannot point at the page's inputs, and (with containment on the host) even
// fixed positioning stays inside its box. Every module that reads or
// replaces the document finds it here.
import { documentSheetText } from './documentStyles.js';

let root = null;

// The element that carries the document (shown, hidden, scrolled with the page).
export function documentHost() {
  return document.getElementById('content');
}

// The shadow root holding the rendered document.
export function documentRoot() {
  if (root === null) {
    const host = documentHost();
    // Open, so that find in page, printing and the tests can read it;
    // nothing in the document runs script.
    root = host.shadowRoot ?? host.attachShadow({ mode: 'open' });
    root.adoptedStyleSheets = [new CSSStyleSheet()];
  }
  // The page's style sheet has loaded before its script runs; should it not
  // have, the rules are taken on a later call.
  const [sheet] = root.adoptedStyleSheets;
  if (sheet.cssRules.length === 0) sheet.replaceSync(documentSheetText(pageRules()));
  return root;
}

// The page's own style rules as plain descriptions, nested media rules and
// imported sheets included.
function pageRules() {
  const rules = [];
  for (const sheet of document.styleSheets) {
    try {
      describe(sheet.cssRules, rules);
    } catch {
      // A sheet that cannot be read holds nothing of ours.
    }
  }
  return rules;
}

function describe(list, into) {
  for (const rule of list) {
    if (rule instanceof CSSStyleRule) into.push({ selector: rule.selectorText, declarations: rule.style.cssText });
    else if (rule instanceof CSSMediaRule) into.push({ media: rule.conditionText ?? rule.media.mediaText, rules: describe(rule.cssRules, []) });
    else if (rule instanceof CSSImportRule && rule.styleSheet) describe(rule.styleSheet.cssRules, into);
  }
  return into;
}
