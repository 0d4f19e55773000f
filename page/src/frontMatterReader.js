// Reads front matter with the yaml library (core schema: plain data only;
// unknown tags stay text and nothing is constructed) into the rows of its
// table. A module of its own, which the render worker loads only for a text
// that starts with "---": most documents have no front matter, and the
// library is a large part of the worker's script.
import { isAlias, isMap, isPair, isScalar, isSeq, parseDocument } from 'yaml';

// Aliases may expand a small text into a huge value ("billion laughs"); the
// library refuses a document whose aliases expand past this.
const maxAliasCount = 100;
// A table longer or deeper than this is cut: nobody reads it, and a
// document must not make the page build millions of rows.
const maxRows = 500;
const maxDepth = 8;
const maxValueLength = 2000;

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
