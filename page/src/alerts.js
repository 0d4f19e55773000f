// Alerts as GitHub writes them: a quote whose first line is only "[!NOTE]",
// "[!TIP]", "[!IMPORTANT]", "[!WARNING]" or "[!CAUTION]" becomes a titled
// call-out. A markdown-it plugin that runs in the render worker: it makes
// markup only, never touches the DOM.

export const alertTypes = Object.freeze(['note', 'tip', 'important', 'warning', 'caution']);

const titles = { note: 'Note', tip: 'Tip', important: 'Important', warning: 'Warning', caution: 'Caution' };

// The marker alone on the quote's first line; an escaped "\[!NOTE]" is text.
const marker = /^\[!(note|tip|important|warning|caution)\][ \t]*(?:\n|$)/i;

// Small line icons of our own, drawn in the title's colour.
const iconShapes = {
  note: '<circle cx="8" cy="8" r="6.5"/><path d="M8 7v4.5"/><circle cx="8" cy="4.75" r=".6" fill="currentColor"/>',
  tip: '<path d="M5.5 11.5c0-2-2-2.8-2-5.25a4.5 4.5 0 0 1 9 0c0 2.45-2 3.25-2 5.25z"/><path d="M6 14h4"/>',
  important: '<path d="M2 2.5h12v8.5H8l-3.5 3v-3H2z"/><path d="M8 4.5v3.5"/><circle cx="8" cy="9.5" r=".6" fill="currentColor"/>',
  warning: '<path d="M8 1.75 15 14.25H1z"/><path d="M8 6v4"/><circle cx="8" cy="12" r=".6" fill="currentColor"/>',
  caution: '<path d="M5.25 1.5h5.5l3.75 3.75v5.5l-3.75 3.75h-5.5L1.5 10.75v-5.5z"/><path d="M8 4.5v4"/><circle cx="8" cy="11" r=".6" fill="currentColor"/>',
};

function icon(type) {
  return '<svg class="markdown-alert-icon" viewBox="0 0 16 16" width="16" height="16" aria-hidden="true"'
    + ` fill="none" stroke="currentColor" stroke-width="1.5" stroke-linejoin="round">${iconShapes[type]}</svg>`;
}

// The close token of the quote opened at index: the next quote close at the
// same level, so that quotes inside the alert keep their own.
function closeOf(tokens, index) {
  const { level } = tokens[index];
  for (let at = index + 1; at < tokens.length; at += 1) {
    if (tokens[at].type === 'blockquote_close' && tokens[at].level === level) return at;
  }
  return -1;
}

function markAlerts(state) {
  const { tokens } = state;
  for (let index = 0; index < tokens.length; index += 1) {
    if (tokens[index].type !== 'blockquote_open') continue;
    const inline = tokens[index + 2];
    if (tokens[index + 1]?.type !== 'paragraph_open' || inline?.type !== 'inline') continue;
    const found = marker.exec(inline.content);
    if (!found) continue;
    const close = closeOf(tokens, index);
    if (close < 0) continue;
    const type = found[1].toLowerCase();
    const open = tokens[index];
    open.type = 'alert_open';
    open.tag = 'div';
    open.meta = { alert: type };
    tokens[close].type = 'alert_close';
    tokens[close].tag = 'div';
    const rest = inline.content.slice(found[0].length);
    if (rest.trim() === '') {
      // Nothing but the marker in the first paragraph: it goes.
      tokens.splice(index + 1, 3);
    } else {
      inline.content = rest;
      if (tokens[index + 1].map) tokens[index + 1].map[0] += 1;
    }
  }
}

export function alertsPlugin(md) {
  // Before inline parsing, so that the marker never becomes a link or text.
  md.core.ruler.after('block', 'alerts', markAlerts);
  md.renderer.rules.alert_open = (tokens, index) => {
    const type = tokens[index].meta.alert;
    return `<div class="markdown-alert markdown-alert-${type}">\n`
      + `<p class="markdown-alert-title">${icon(type)}${titles[type]}</p>\n`;
  };
  md.renderer.rules.alert_close = () => '</div>\n';
}
