// Cuts a parsed document into its top-level blocks, each rendered to HTML
// with the source lines it came from. Blocks whose raw HTML leaves elements
// open are joined with the blocks after them until the HTML settles, so that
// every block can be sanitized and placed on its own. Pure: works on
// markdown-it tokens and a render function.
import { HtmlBalance } from './htmlBalance.js';

// The [start, end) token ranges of the document's top-level blocks, in order.
export function topLevelRanges(tokens) {
  const ranges = [];
  let depth = 0;
  let start = 0;
  tokens.forEach((token, index) => {
    depth += token.nesting;
    if (depth <= 0) {
      depth = 0;
      ranges.push([start, index + 1]);
      start = index + 1;
    }
  });
  if (start < tokens.length) ranges.push([start, tokens.length]);
  return ranges;
}

// True if the tokens in [start, end) carry HTML written by the author.
export function holdsAuthorHtml(tokens, start, end) {
  for (let index = start; index < end; index += 1) {
    const token = tokens[index];
    if (token.type === 'html_block') return true;
    if (token.children?.some((child) => child.type === 'html_inline' && !taskBoxes.has(child.content))) return true;
  }
  return false;
}

// What the sanitizer would change in markup that markdown-it, highlight.js
// and KaTeX make from text alone: they escape all text and attribute values
// and make no element of their own that it refuses, but it also trims
// attribute values, drops addresses whose scheme it does not know and drops
// values that could end a tag or comment in XML. Markup that can hold such a
// value goes to the sanitizer like raw HTML.
const knownAddress = /^(?:(?:(?:f|ht)tps?|mailto|tel|callto|sms|cid|xmpp|matrix):|[^a-z]|[a-z+.\-]+(?:[^a-z+.\-:]|$))/i;
const attributeSpace = /[\u0000-\u0020\u00A0\u1680\u180E\u2000-\u2029\u205F\u3000]/g;
const breakout = /((--!?|])>)|<\/(style|script|title|xmp|textarea|noscript|iframe|noembed|noframes)/i;
const dataImage = /^data:/;

function oddValue(value) {
  return value !== value.trim() || breakout.test(value);
}

// The boxes of task items: the task-list plugin writes them as inline HTML,
// always one of these two, which the sanitizer keeps as they are.
const taskBoxes = new Set([
  '<input class="task-list-item-checkbox" disabled="" type="checkbox">',
  '<input class="task-list-item-checkbox" checked="" disabled="" type="checkbox">',
]);

// mathFailed: KaTeX refused a formula of the block, and showed its source in
// a title.
function oddToken(token, mathFailed) {
  switch (token.type) {
    case 'html_block':
      return true;
    case 'html_inline':
      return !taskBoxes.has(token.content);
    case 'link_open':
    case 'image': {
      const address = token.attrGet(token.type === 'image' ? 'src' : 'href') ?? '';
      const compact = address.replace(attributeSpace, '');
      if (!knownAddress.test(compact) && !(token.type === 'image' && dataImage.test(address))) return true;
      // The alt text comes from the source with entities decoded.
      if (token.type === 'image' && (oddValue(token.content) || token.content.includes('&'))) return true;
      return (token.attrs ?? []).some(([, value]) => oddValue(value));
    }
    case 'fence':
      return oddValue(token.info.trim().split(/\s+/, 1)[0] ?? '') || breakout.test(token.info);
    case 'math_inline':
    case 'math_block':
    case 'math_inline_block':
      return mathFailed && oddValue(token.content);
    default:
      return false;
  }
}

// True if the tokens in [start, end), rendered as html (one or more
// strings), can make markup that the sanitizer would change: raw HTML, or
// one of the values above.
export function needsSanitizer(tokens, start, end, html = '') {
  const mathFailed = [html].flat().some((text) => text.includes('katex-error'));
  for (let index = start; index < end; index += 1) {
    const token = tokens[index];
    if (oddToken(token, mathFailed)) return true;
    if (token.children?.some((child) => oddToken(child, mathFailed))) return true;
  }
  return false;
}

// The source lines [first, end) of the tokens in [start, end), or null when
// none of them knows its lines (the footnote list).
function linesOf(tokens, start, end) {
  let first = null;
  let last = null;
  for (let index = start; index < end; index += 1) {
    const { map } = tokens[index];
    if (!map) continue;
    first = first === null ? map[0] : Math.min(first, map[0]);
    last = last === null ? map[1] : Math.max(last, map[1]);
  }
  return first === null ? null : [first, last];
}

function joinLines(a, b) {
  if (a === null) return b;
  if (b === null) return a;
  return [Math.min(a[0], b[0]), Math.max(a[1], b[1])];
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

// Body cells per part of a long table, and the length of code from which
// its parts come as blocks of their own: laying out one such block at once
// would hold the page for seconds.
const tableCellsPerPart = 500;

// Renders a list of tokens, formulas put off when the options allow it:
// { html, formulas }, formulas being the markup of each placeholder in order.
function renderPuttingOff(list, render, options) {
  return options.renderPuttingOff ? options.renderPuttingOff(list) : { html: render(list), formulas: [] };
}

function* wholeOrParts(tokens, start, end, render, options) {
  const lines = linesOf(tokens, start, end);
  const table = tableParts(tokens, [start, end], options.tableCellsPerPart ?? tableCellsPerPart);
  if (table !== null) {
    let head = renderPuttingOff(table.head, render, options);
    let parts = table.parts.map((rows) => renderPuttingOff(rows, render, options));
    const all = [head, ...parts];
    const sanitize = needsSanitizer(tokens, start, end, all.flatMap((part) => [part.html, ...part.formulas]));
    // The sanitizer sees the whole markup, formulas included, as before.
    if (sanitize && all.some((part) => part.formulas.length > 0)) {
      head = { html: render(table.head), formulas: [] };
      parts = table.parts.map((rows) => ({ html: render(rows), formulas: [] }));
    }
    yield { html: head.html, formulas: head.formulas, lines, raw: false, sanitize };
    for (const rows of parts) yield { html: rows.html, formulas: rows.formulas, lines, raw: false, sanitize, continues: 'table' };
    return;
  }
  const list = tokens.slice(start, end);
  let { html, formulas } = renderPuttingOff(list, render, options);
  const sanitize = needsSanitizer(tokens, start, end, [html, ...formulas]);
  if (sanitize && formulas.length > 0) {
    html = render(list);
    formulas = [];
  }
  const code = end - start === 1 && options.partsOfCode ? options.partsOfCode(html) : null;
  if (code === null || code.parts.length < 2) {
    yield { html, formulas, lines, raw: false, sanitize };
    return;
  }
  yield { html: code.open + code.parts[0] + code.close, formulas: [], lines, raw: false, sanitize };
  for (const part of code.parts.slice(1)) {
    yield { html: `<pre><code>${part}</code></pre>\n`, formulas: [], lines, raw: false, sanitize, continues: 'code' };
  }
}

// Yields { html, formulas, lines, raw, sanitize, continues } per block in
// document order; render(list) turns a list of tokens into HTML. raw tells that the
// block holds HTML written by the author; sanitize, that the sanitizer might
// change its markup (always for raw blocks). A block with continues ('table' or
// 'code') carries the next rows of the table or lines of the code before it,
// to be joined to it: long tables and code come in parts. options:
// partsOfCode(html) cuts the markup of long code into its parts;
// tableCellsPerPart; renderPuttingOff(list), which renders the tokens with
// formulas as placeholders: { html, formulas }. Only blocks that need no
// sanitizer put their formulas off, so the sanitizer's input is unchanged.
export function* documentBlocks(tokens, render, options = {}) {
  let run = null;
  let atDocumentStart = true;
  for (const [start, end] of topLevelRanges(tokens)) {
    if (run === null && !holdsAuthorHtml(tokens, start, end)) {
      atDocumentStart = false;
      yield* wholeOrParts(tokens, start, end, render, options);
      continue;
    }
    const html = render(tokens.slice(start, end));
    const lines = linesOf(tokens, start, end);
    run ??= { parts: [], lines: null, balance: new HtmlBalance(atDocumentStart) };
    atDocumentStart = false;
    run.parts.push(html);
    run.lines = joinLines(run.lines, lines);
    run.balance.write(html);
    if (run.balance.settled) {
      yield { html: run.parts.join(''), formulas: [], lines: run.lines, raw: true, sanitize: true };
      run = null;
    }
  }
  if (run !== null) yield { html: run.parts.join(''), formulas: [], lines: run.lines, raw: true, sanitize: true };
}
