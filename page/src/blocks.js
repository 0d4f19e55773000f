// Cuts a parsed document into pieces that can be rendered and sanitized one
// after another, so that a very large document never holds the page's only
// thread for long. Pure: works on markdown-it tokens and nothing else.

// The [start, end) token ranges of the document's top-level blocks, in order.
export function topLevelBlocks(tokens) {
  const blocks = [];
  let depth = 0;
  let start = 0;
  tokens.forEach((token, index) => {
    depth += token.nesting;
    if (depth <= 0) {
      depth = 0;
      blocks.push([start, index + 1]);
      start = index + 1;
    }
  });
  if (start < tokens.length) blocks.push([start, tokens.length]);
  return blocks;
}

// Elements whose end tag may be left out, or that have none: an unclosed one
// does not reach into the next block once the HTML parser meets that block.
const selfEnding = new Set([
  'area', 'base', 'br', 'col', 'embed', 'hr', 'img', 'input', 'link', 'meta', 'source', 'track', 'wbr',
  'p', 'li', 'dt', 'dd', 'tr', 'td', 'th', 'thead', 'tbody', 'tfoot', 'option', 'optgroup',
  'rb', 'rt', 'rp', 'colgroup', 'caption', 'html', 'head', 'body',
]);
const tagPattern = /<(\/?)([a-z][a-z0-9-]*)[^>]*?(\/?)>/gi;

function rawHtmlBalance(html, balance) {
  let open = balance;
  for (const [, closing, name, selfClosing] of html.matchAll(tagPattern)) {
    if (selfClosing || selfEnding.has(name.toLowerCase())) continue;
    open = closing ? Math.max(0, open - 1) : open + 1;
  }
  return open;
}

// How many elements written as raw HTML are still open after the block: a
// "<div>" block followed by Markdown and a "</div>" block only means the same
// when the three are parsed as one piece of HTML.
export function openRawElements(tokens, [start, end], balance = 0) {
  let open = balance;
  for (let index = start; index < end; index += 1) {
    const token = tokens[index];
    if (token.type === 'html_block') open = rawHtmlBalance(token.content, open);
    for (const child of token.children ?? []) {
      if (child.type === 'html_inline') open = rawHtmlBalance(child.content, open);
    }
  }
  return open;
}

// A table block whose body has more than cellsPerPart cells, cut into parts
// of whole rows: { head, parts }, where head renders the table with its
// header and first rows and every part renders a table of further rows whose
// body belongs after them. Any other block gives null.
export function tableParts(tokens, [start, end], cellsPerPart) {
  if (tokens[start]?.type !== 'table_open' || tokens[end - 1]?.type !== 'table_close') return null;
  const indexOf = (type, from) => {
    for (let index = from; index < end; index += 1) if (tokens[index].type === type) return index;
    return -1;
  };
  const bodyOpen = indexOf('tbody_open', start + 1);
  if (bodyOpen < 0) return null;
  const rows = [];
  for (let index = bodyOpen + 1; index < end; index += 1) {
    if (tokens[index].type !== 'tr_open' || tokens[index].level !== tokens[bodyOpen].level + 1) continue;
    let close = index;
    while (tokens[close].type !== 'tr_close' || tokens[close].level !== tokens[index].level) close += 1;
    rows.push([index, close + 1]);
    index = close;
  }
  if (rows.length === 0) return null;
  // A cell is three tokens (open, inline, close) between the row's open and close.
  const columns = Math.max(1, (rows[0][1] - rows[0][0] - 2) / 3);
  const rowsPerPart = Math.max(1, Math.floor(cellsPerPart / columns));
  if (rows.length <= rowsPerPart) return null;

  const tableOpen = tokens[start];
  const bodyStart = tokens[bodyOpen];
  const bodyEnd = tokens[indexOf('tbody_close', bodyOpen)];
  const tableClose = tokens[end - 1];
  const rowTokens = (from, to) => tokens.slice(rows[from][0], rows[to - 1][1]);
  const head = [...tokens.slice(start, bodyOpen + 1), ...rowTokens(0, rowsPerPart), bodyEnd, tableClose];
  const parts = [];
  for (let row = rowsPerPart; row < rows.length; row += rowsPerPart) {
    const last = Math.min(rows.length, row + rowsPerPart);
    parts.push([tableOpen, bodyStart, ...rowTokens(row, last), bodyEnd, tableClose]);
  }
  return { head, parts };
}
