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
export function holdsRawHtml(tokens, start, end) {
  for (let index = start; index < end; index += 1) {
    const token = tokens[index];
    if (token.type === 'html_block') return true;
    if (token.children?.some((child) => child.type === 'html_inline')) return true;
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

// Yields { html, lines, raw } per block in document order; render(list)
// turns a list of tokens into HTML. raw tells that the block holds HTML
// written by the author and so needs the sanitizer.
export function* documentBlocks(tokens, render) {
  let run = null;
  let atDocumentStart = true;
  for (const [start, end] of topLevelRanges(tokens)) {
    const html = render(tokens.slice(start, end));
    const lines = linesOf(tokens, start, end);
    if (run === null && !holdsRawHtml(tokens, start, end)) {
      atDocumentStart = false;
      yield { html, lines, raw: false };
      continue;
    }
    run ??= { parts: [], lines: null, balance: new HtmlBalance(atDocumentStart) };
    atDocumentStart = false;
    run.parts.push(html);
    run.lines = joinLines(run.lines, lines);
    run.balance.write(html);
    if (run.balance.settled) {
      yield { html: run.parts.join(''), lines: run.lines, raw: true };
      run = null;
    }
  }
  if (run !== null) yield { html: run.parts.join(''), lines: run.lines, raw: true };
}
