// Plain text of the rendered document, laid out like Markdown: underlined top
// headings, indented code, "> " quotes, "- " and numbered lists, padded tables.
import {
  altText, collapseSpace, hasClass, isBlank, isBlock, isElement, isExternal, isText,
  lengthOf, startValue, texSource, trim, trimEnd,
} from './terms.js';
import { diagramClass, diagramErrorClass, sourceAttribute } from '../diagramFence.js';

const CODE_INDENT = '    ';
// Stands for an empty line of code until the end, so that the joining of a
// list item's blocks cannot take it for the gap between two blocks. Neither
// the Markdown nor the HTML parser leaves a NUL in the document's text.
const EMPTY_CODE_LINE = '\0';

export function toText(root) {
  const text = blockFlow(root, '').replaceAll(EMPTY_CODE_LINE, '').replace(/\n{3,}/g, '\n\n');
  return `${trim(text)}\n`;
}

function inlineText(node) {
  if (isText(node)) return collapseSpace(node.data);
  if (!isElement(node)) return '';
  if (hasClass(node, 'katex')) return `$${texSource(node)}$`;
  if (hasClass(node, 'img-fallback')) return `[Image: ${altText(node)}]`;
  if (hasClass(node, 'footnote-backref')) return '';
  switch (node.tagName) {
    case 'BR':
      return '\n';
    case 'IMG':
      return `[Image: ${altText(node)}]`;
    case 'INPUT':
      if (node.type !== 'checkbox') return '';
      return node.checked ? '[x]' : '[ ]';
    case 'A': {
      const text = inlineChildren(node);
      const href = node.getAttribute('href') ?? '';
      // An autolink already shows its address; say it only once.
      const shown = href.startsWith('mailto:') ? href.slice('mailto:'.length) : href;
      return isExternal(href) && trim(text) !== shown ? `${text} (${href})` : text;
    }
    default:
      return inlineChildren(node);
  }
}

function inlineChildren(element) {
  let text = '';
  for (const child of element.childNodes) text += inlineText(child);
  return text;
}

function blockFlow(container, prefix, skip = null) {
  let out = '';
  let pending = '';
  const flush = () => {
    const text = trim(pending.replace(/[ \t]+\n/g, '\n'));
    pending = '';
    if (!text) return;
    out += `${text.split('\n').map((line) => prefix + trim(line)).join('\n')}\n\n`;
  };
  for (const child of container.childNodes) {
    if (child === skip) continue;
    if (isBlock(child)) {
      flush();
      out += blockText(child, prefix);
    } else {
      pending += inlineText(child);
    }
  }
  flush();
  return out;
}

function blockText(element, prefix) {
  if (hasClass(element, 'katex-display')) return `${prefix}${CODE_INDENT}${texSource(element)}\n\n`;
  // A diagram is kept as the source it was drawn from.
  if (hasClass(element, diagramClass) || hasClass(element, diagramErrorClass)) {
    const source = element.ownerDocument.createElement('pre');
    source.textContent = element.getAttribute(sourceAttribute) ?? '';
    return codeText(source, prefix);
  }
  if (hasClass(element, 'markdown-alert')) return alertText(element, prefix);
  if (hasClass(element, 'front-matter')) return frontMatterText(element, prefix);
  switch (element.tagName) {
    case 'H1':
    case 'H2': {
      const text = trim(inlineText(element));
      const rule = (element.tagName === 'H1' ? '=' : '-').repeat(lengthOf(text));
      return `${prefix}${text}\n${prefix}${rule}\n\n`;
    }
    case 'H3':
    case 'H4':
    case 'H5':
    case 'H6':
      return `${prefix}${trim(inlineText(element))}\n\n`;
    case 'HR':
      return `${prefix}${'-'.repeat(40)}\n\n`;
    case 'PRE':
      return codeText(element, prefix);
    case 'BLOCKQUOTE':
      // Empty quoted lines carry no trailing space.
      return blockFlow(element, `${prefix}> `).replaceAll('> \n', '>\n');
    case 'UL':
    case 'OL':
      return `${listText(element, prefix)}\n`;
    case 'TABLE':
      return tableText(element, prefix);
    default:
      return blockFlow(element, prefix);
  }
}

// An alert: its title on a line of its own, the content right below.
function alertText(element, prefix) {
  const title = element.querySelector(':scope > .markdown-alert-title');
  const head = `${prefix}${trim(title ? inlineText(title) : '')}\n`;
  const body = blockFlow(element, prefix, title);
  return body === '' ? `${head}\n` : head + body;
}

// Front matter as "key: value" lines, nested keys indented under theirs.
function frontMatterText(table, prefix) {
  const lines = [];
  for (const row of table.rows) {
    const key = row.cells[0];
    if (!key) continue;
    const indent = '  '.repeat(Number(key.getAttribute('data-depth')) || 0);
    const value = trim(row.cells[1]?.textContent ?? '');
    const [first, ...more] = value.split('\n');
    // A plain item of a list reads "- value", like YAML.
    const name = trim(key.textContent);
    const lead = name === '-' ? '-' : `${name}:`;
    lines.push(`${prefix}${indent}${lead}${first ? ` ${first}` : ''}`);
    for (const line of more) lines.push(trimEnd(`${prefix}${indent}  ${line}`));
  }
  return lines.length === 0 ? '' : `${lines.join('\n')}\n\n`;
}

function codeText(element, prefix) {
  const lines = element.textContent.replace(/\n$/, '').split('\n');
  // Empty lines at either end would only widen the gap to the next block,
  // which comes out as one blank line anyway.
  while (lines.length > 0 && isBlank(lines[0])) lines.shift();
  while (lines.length > 0 && isBlank(lines[lines.length - 1])) lines.pop();
  const shown = lines.map((line) => (isBlank(line) ? EMPTY_CODE_LINE : prefix + CODE_INDENT + line));
  return `${shown.join('\n')}\n\n`;
}

function listText(list, prefix) {
  const ordered = list.tagName === 'OL';
  let counter = startValue(list);
  let out = '';
  for (const item of list.children) {
    if (item.tagName !== 'LI') continue;
    const marker = ordered ? `${counter++}. ` : '- ';
    const continuation = prefix + ' '.repeat(marker.length);
    // The blocks of one item follow each other without blank lines.
    const body = trimEnd(blockFlow(item, continuation).replace(/\n\n(?=[^\s]| )/gu, '\n'));
    out += `${prefix}${marker}${body.slice(continuation.length)}\n`;
  }
  return out;
}

function tableText(table, prefix) {
  const rows = Array.from(table.rows, (row) => Array.from(row.cells, (cell) => trim(inlineText(cell))));
  if (rows.length === 0) return '';
  // Loops, not spreads: a table may have more rows than a call takes arguments.
  const widths = [];
  for (const cells of rows) {
    for (let c = 0; c < cells.length; c += 1) widths[c] = Math.max(widths[c] ?? 3, lengthOf(cells[c]));
  }
  const lines = rows.map((cells) =>
    trimEnd(prefix + widths.map((width, c) => (cells[c] ?? '').padEnd(width)).join(' | ')));
  if (table.tHead && table.tHead.rows.length > 0) {
    lines.splice(1, 0, prefix + widths.map((width) => '-'.repeat(width)).join('-|-'));
  }
  return `${lines.join('\n')}\n\n`;
}
