// Front matter: a YAML block between "---" lines at the very start of a
// document. It is parsed by the yaml library (core schema: plain data only;
// unknown tags stay text and nothing is constructed) and shown as a compact
// key/value table; YAML that does not parse shows as code with the parser's
// message. A markdown-it plugin that runs in the render worker.
import { isAlias, isMap, isPair, isScalar, isSeq, parseDocument } from 'yaml';

// Aliases may expand a small text into a huge value ("billion laughs"); the
// library refuses a document whose aliases expand past this.
const maxAliasCount = 100;
// A table longer or deeper than this is cut: nobody reads it, and a
// document must not make the page build millions of rows.
const maxRows = 500;
const maxDepth = 8;
const maxValueLength = 2000;
const maxTitleLength = 200;

const fence = /^---[ \t]*$/;
const closing = /^(?:---|\.\.\.)[ \t]*$/;

function lineAt(state, line) {
  return state.src.slice(state.bMarks[line] + state.tShift[line], state.eMarks[line]);
}

// The block rule: only the document's first line may open front matter, and
// only a closing line ends it. A quote on the first line starts its own
// line numbers at 0 too, so the container is checked as well.
function frontMatterRule(state, startLine, endLine, silent) {
  if (startLine !== 0 || state.parentType !== 'root' || state.tokens.length > 0) return false;
  if (state.blkIndent !== 0 || state.tShift[0] !== 0 || !fence.test(lineAt(state, 0))) return false;
  let end = 1;
  while (end < endLine && !(state.tShift[end] === 0 && closing.test(lineAt(state, end)))) end += 1;
  if (end >= endLine) return false;
  const source = state.src.slice(state.bMarks[1], state.bMarks[end]);
  const shown = readFrontMatter(source);
  // YAML that parses to a plain value or a list is not front matter: those
  // lines are an ordinary rule and text.
  if (shown.kind === 'other') return false;
  if (silent) return true;
  const token = state.push('front_matter', '', 0);
  token.block = true;
  token.map = [0, end + 1];
  token.content = source;
  token.meta = shown;
  if (shown.kind === 'table') {
    const title = shown.rows.find((row) => row.depth === 0 && row.key === 'title' && row.scalar);
    if (title) state.env.title = cleanTitle(title.value);
  }
  state.line = end + 1;
  return true;
}

function cleanTitle(text) {
  const line = text.replace(/\s+/g, ' ').trim();
  return line.length > maxTitleLength ? `${line.slice(0, maxTitleLength)}…` : line;
}

function cut(text) {
  return text.length > maxValueLength ? `${text.slice(0, maxValueLength)}…` : text;
}

// Reads the YAML source: { kind: 'table', rows }, { kind: 'empty' },
// { kind: 'error', message } or { kind: 'other' }. Each row is
// { key, value, depth, scalar }.
export function readFrontMatter(source) {
  let document;
  try {
    document = parseDocument(source, { schema: 'core', uniqueKeys: false, prettyErrors: true });
    if (document.errors.length > 0) return { kind: 'error', message: firstLine(document.errors[0].message) };
    // Expands the aliases once, where the library counts them.
    document.toJS({ maxAliasCount });
  } catch (error) {
    return { kind: 'error', message: firstLine(error instanceof Error ? error.message : String(error)) };
  }
  const { contents } = document;
  if (contents === null || (isScalar(contents) && contents.value === null)) return { kind: 'empty' };
  if (!isMap(contents)) return { kind: 'other' };
  const rows = [];
  const context = { document, rows, truncated: false };
  mapRows(contents, 0, context, '');
  if (context.truncated) rows.push({ key: '…', value: '', depth: 0, scalar: true });
  return { kind: 'table', rows };
}

// The message without the excerpt of the source that follows it: the source
// is shown in full below it.
function firstLine(message) {
  return message.split('\n', 1)[0].replace(/:\s*$/, '');
}

function resolved(node, document) {
  let current = node;
  for (let hops = 0; isAlias(current) && hops < 100; hops += 1) current = current.resolve(document);
  return isAlias(current) ? null : current;
}

function scalarText(node) {
  if (!isScalar(node)) return '';
  const { value } = node;
  if (value === null) return '';
  // Numbers as written: "1.10" is a version, not 1.1.
  if (typeof value === 'number' && typeof node.source === 'string') return node.source;
  return String(value);
}

// A value on one line: lists joined with commas, maps in braces.
function inlineText(node, document, depth) {
  const value = resolved(node, document);
  if (depth > maxDepth) return '…';
  if (isSeq(value)) return value.items.map((item) => inlineText(item, document, depth + 1)).join(', ');
  if (isMap(value)) {
    return `{${value.items.map((pair) => `${inlineText(pair.key, document, depth + 1)}: ${inlineText(pair.value, document, depth + 1)}`).join(', ')}}`;
  }
  return scalarText(value);
}

function addRow(context, row) {
  if (context.rows.length >= maxRows) {
    context.truncated = true;
    return false;
  }
  // A block scalar's last line break would show as an empty line.
  context.rows.push({ ...row, value: cut(row.value.replace(/\s+$/, '')), key: cut(row.key) });
  return true;
}

// Rows of a map: a scalar or a list of plain values on the key's row; a
// nested map, or a list holding maps, as indented rows under the key.
function mapRows(map, depth, context, firstPrefix) {
  let prefix = firstPrefix;
  for (const pair of map.items) {
    if (!isPair(pair)) continue;
    const key = prefix + inlineText(pair.key, context.document, depth);
    prefix = '';
    const value = resolved(pair.value, context.document);
    if (!valueRows(key, value, depth, context)) return;
  }
}

function valueRows(key, value, depth, context) {
  const nested = depth < maxDepth && (isMap(value)
    || (isSeq(value) && value.items.some((item) => isMap(resolved(item, context.document)))));
  if (!nested) {
    return addRow(context, { key, value: inlineText(value, context.document, depth), depth, scalar: !isSeq(value) && !isMap(value) });
  }
  if (!addRow(context, { key, value: '', depth, scalar: false })) return false;
  if (isMap(value)) {
    mapRows(value, depth + 1, context, '');
    return !context.truncated;
  }
  for (const item of value.items) {
    const entry = resolved(item, context.document);
    if (isMap(entry) && entry.items.length > 0) mapRows(entry, depth + 1, context, '- ');
    else if (!addRow(context, { key: '-', value: inlineText(entry, context.document, depth + 1), depth: depth + 1, scalar: true })) return false;
    if (context.truncated) return false;
  }
  return true;
}

function renderFrontMatter(tokens, index, escapeHtml) {
  const shown = tokens[index].meta;
  if (shown.kind === 'empty') return '';
  if (shown.kind === 'error') {
    return '<div class="front-matter-invalid">\n'
      + `<p class="front-matter-error">Front matter is not valid YAML: ${escapeHtml(shown.message)}</p>\n`
      + `<pre><code class="language-yaml">${escapeHtml(tokens[index].content)}</code></pre>\n</div>\n`;
  }
  const rows = shown.rows.map((row) => {
    const depth = row.depth > 0 ? ` data-depth="${Math.min(row.depth, maxDepth)}"` : '';
    return `<tr><th scope="row"${depth}>${escapeHtml(row.key)}</th><td>${escapeHtml(row.value)}</td></tr>\n`;
  });
  return `<table class="front-matter">\n<tbody>\n${rows.join('')}</tbody>\n</table>\n`;
}

export function frontMatterPlugin(md) {
  md.block.ruler.before('table', 'front_matter', frontMatterRule, { alt: [] });
  md.renderer.rules.front_matter = (tokens, index) => renderFrontMatter(tokens, index, md.utils.escapeHtml);
}
