// Word document of the rendered document, in Word's own structures: heading
// styles, real numbering, real footnotes, fixed-width tables, embedded
// pictures, external hyperlinks and shaded, coloured code.
import {
  AlignmentType, BorderStyle, Document, ExternalHyperlink, FootnoteReferenceRun, ImageRun,
  LevelFormat, LineRuleType, Packer, Paragraph, ShadingType, Table, TableCell, TableRow, TextRun, WidthType,
} from 'docx';
import { invoke } from '../host.js';
import { loadedSize, localPicturePath } from '../pictures.js';
import { diagramClass, diagramErrorClass, sourceAttribute } from '../diagramFence.js';
import { collectDiagrams } from './diagramPictures.js';
import {
  altText, collapseSpace, hasClass, isBlank, isBlock, isElement, isExternal, isText,
  lengthOf, startValue, texSource, trim,
} from './terms.js';

const BORDER_COLOUR = 'D0D7DE';
const CODE_FONT = 'Consolas';
const CODE_SHADING = { type: ShadingType.CLEAR, color: 'auto', fill: 'F3F4F6' };
const HEADER_SHADING = { type: ShadingType.CLEAR, color: 'auto', fill: 'F6F8FA' };
const TABLE_WIDTH = 9000;
const PICTURE_MAX_WIDTH = 600;
const QUOTE_INDENT = 360;
const QUOTE_BORDER = { style: BorderStyle.SINGLE, size: 18, color: BORDER_COLOUR, space: 12 };
const CELL_BORDER = { style: BorderStyle.SINGLE, size: 4, color: BORDER_COLOUR };
const BULLETS = ['\u2022', '\u25E6', '\u25AA'];
// Numbering definitions have levels 0 to 8; deeper lists stay on the last one.
const DEEPEST_LEVEL = 8;

// Code colours follow the page's highlighting; the first matching row wins,
// and class names match anywhere in the class attribute.
const SYNTAX_COLOURS = [
  [['hljs-keyword', 'hljs-selector-tag', 'hljs-literal', 'hljs-doctag'], 'CF222E'],
  [['hljs-string', 'hljs-regexp'], '0A3069'],
  [['hljs-comment', 'hljs-quote'], '6E7781'],
  [['hljs-number', 'hljs-built_in', 'hljs-type', 'hljs-symbol', 'hljs-variable'], '0550AE'],
  [['hljs-title', 'hljs-section'], '6639BA'],
  [['hljs-attr', 'hljs-attribute', 'hljs-meta'], '0550AE'],
  [['hljs-name', 'hljs-tag'], '116329'],
];

// Alerts: the title's colour and a light shade of it behind the block.
const ALERT_COLOURS = {
  note: ['0969DA', 'DDF4FF'],
  tip: ['1A7F37', 'DAFBE1'],
  important: ['8250DF', 'FBEFFF'],
  warning: ['9A6700', 'FFF8C5'],
  caution: ['D1242F', 'FFEBE9'],
};
// The depth of a nested key in front matter, per level.
const KEY_INDENT = 240;

const EMPTY_CONTEXT = Object.freeze({ numbering: null, indent: 0, quote: false, listLevel: 0 });
const NO_FLAGS = Object.freeze({});

const levelIndent = (level) => 720 * (Math.min(level, DEEPEST_LEVEL) + 1);

export async function toDocx(root) {
  const state = {
    pictures: await collectPictures(root), diagrams: await collectDiagrams(root), notes: collectNotes(root),
    lists: [], wordNotes: 0,
  };
  const converter = new Converter(state);

  // The body first: a note becomes a Word footnote at its first reference
  // there, and Word numbers footnotes in that order.
  const body = converter.children(root, EMPTY_CONTEXT, false);
  // A note that only other notes cite gets no reference of its own; it follows
  // the body, led by its number, so that its text is not lost.
  const unplaced = [...state.notes.values()].filter((note) => note.word === null);
  for (const note of unplaced) note.word = ++state.wordNotes;
  const footnotes = {};
  for (const note of state.notes.values()) {
    if (unplaced.includes(note)) {
      const lead = { runs: [noteMark(note.word), new TextRun(' ')] };
      body.push(...withLead(converter.children(note.element, { ...EMPTY_CONTEXT, lead }, true), lead));
    } else {
      footnotes[note.word] = { children: noteContent(converter.children(note.element, EMPTY_CONTEXT, true)) };
    }
  }

  const document = new Document({
    creator: 'Quillmere',
    styles: {
      default: {
        document: {
          run: { font: 'Calibri', size: 22 },
          // Without the rule some readers take the line height as exact and
          // clip pictures to one line.
          paragraph: { spacing: { after: 120, line: 276, lineRule: LineRuleType.AUTO } },
        },
      },
    },
    numbering: { config: state.lists },
    footnotes,
    sections: [{ children: body.length > 0 ? body : [new Paragraph({ children: [new TextRun('')] })] }],
  });
  return new Uint8Array(await Packer.toArrayBuffer(document));
}

// The footnote mark goes into a note's first paragraph; a note that is empty
// or opens with a table would lose the mark (or the table), so it gets an
// empty paragraph in front.
function noteContent(items) {
  return items[0] instanceof Paragraph ? items : [new Paragraph({}), ...items];
}

// A note's number where Word shows no mark of its own: a further reference,
// a reference from another note, and the head of a note written in the body.
function noteMark(number) {
  return new TextRun({ text: String(number), style: 'FootnoteReference' });
}

// Items made under a context with a lead; if no paragraph took the lead (the
// content is empty or opens with a table), it stands in a paragraph of its own.
function withLead(items, lead) {
  return lead.runs === null ? items : [new Paragraph({ children: lead.runs }), ...items];
}

async function collectPictures(root) {
  const pictures = new Map();
  for (const image of root.querySelectorAll('img')) {
    try {
      const picture = await readPicture(image);
      if (picture) pictures.set(image, picture);
    } catch {
      // An unreadable picture is written as its placeholder.
    }
  }
  return pictures;
}

// Only a file that the program itself showed from the document's folder is
// read; a path written into the document is never trusted.
async function readPicture(image) {
  const path = localPicturePath(image);
  const type = pictureType(path ?? image.getAttribute('src') ?? '');
  const size = loadedSize(image);
  if (!type || !size.width) return null;
  let data;
  if (path !== null) {
    data = await invoke('read_binary', { path });
  } else if (image.src.startsWith('data:')) {
    data = decodeBase64(image.src.slice(image.src.indexOf(',') + 1).split(',')[0]);
  } else {
    return null;
  }
  const scale = Math.min(1, PICTURE_MAX_WIDTH / size.width);
  return {
    type,
    data,
    width: Math.round(size.width * scale),
    height: Math.round(size.height * scale),
  };
}

function pictureType(source) {
  const match = /^data:image\/(png|jpe?g|gif|bmp)/i.exec(source)
    ?? /\.(png|jpe?g|gif|bmp)(?:[?#][^]*)?$/i.exec(source);
  if (!match) return null;
  const type = match[1].toLowerCase();
  return type === 'jpeg' ? 'jpg' : type;
}

function decodeBase64(text) {
  const binary = atob(text);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i += 1) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

function collectNotes(root) {
  const notes = new Map();
  for (const item of root.querySelectorAll('.footnotes li[id]')) {
    if (!notes.has(item.id)) notes.set(item.id, { element: item, word: null });
  }
  return notes;
}

class Converter {
  constructor(state) {
    this.state = state;
  }

  // Block items of a container. Inline nodes gather until a block element or
  // the end; the first item made under a numbered context shows the marker,
  // later ones are indented to the item's text instead.
  children(container, context, notesAllowed) {
    const items = [];
    let pending = [];
    let current = context;
    const flush = () => {
      const runs = this.inlineNodes(pending, NO_FLAGS);
      pending = [];
      if (runs.length === 0) return;
      items.push(this.paragraph(current, { children: runs }));
      current = handOver(current);
    };
    for (const node of container.childNodes) {
      if (isText(node) && pending.length === 0 && isBlank(node.data)) continue;
      if (!isBlock(node)) {
        pending.push(node);
        continue;
      }
      if (hasClass(node, 'footnotes') && !notesAllowed) continue;
      flush();
      const made = this.block(node, current, notesAllowed);
      if (made.length > 0 && current.numbering) current = handOver(current);
      items.push(...made);
    }
    flush();
    return items;
  }

  block(element, context, notesAllowed) {
    if (hasClass(element, 'katex-display')) {
      return [this.paragraph(context, { alignment: AlignmentType.CENTER, children: [mathRun(texSource(element))] })];
    }
    if (hasClass(element, diagramClass) || hasClass(element, diagramErrorClass)) return [this.diagram(element, context)];
    if (hasClass(element, 'markdown-alert')) {
      const type = Object.keys(ALERT_COLOURS).find((name) => hasClass(element, `markdown-alert-${name}`)) ?? 'note';
      return this.children(element, { ...context, alert: type }, notesAllowed);
    }
    if (hasClass(element, 'markdown-alert-title') && context.alert) {
      const runs = [new TextRun({ text: trim(element.textContent), bold: true, color: ALERT_COLOURS[context.alert][0] })];
      return [this.paragraph(context, { children: runs, keepNext: true })];
    }
    const tag = element.tagName;
    switch (tag) {
      case 'H1':
      case 'H2':
      case 'H3':
      case 'H4':
      case 'H5':
      case 'H6':
        return [new Paragraph({
          style: `Heading${tag[1]}`,
          keepNext: true,
          children: this.inlineChildren(element, NO_FLAGS),
        })];
      case 'P':
      case 'DT':
      case 'SUMMARY': {
        if (Array.from(element.children).some(isBlock)) return this.children(element, context, notesAllowed);
        const runs = this.inlineChildren(element, tag === 'P' ? NO_FLAGS : { bold: true });
        return runs.length > 0 ? [this.paragraph(context, { children: runs })] : [];
      }
      case 'HR':
        return [new Paragraph({
          border: { bottom: { style: BorderStyle.SINGLE, size: 6, color: BORDER_COLOUR, space: 1 } },
        })];
      case 'PRE':
        return [this.code(element, context)];
      case 'BLOCKQUOTE':
        return this.children(element, { ...context, quote: true }, notesAllowed);
      case 'UL':
      case 'OL':
        return this.list(element, context, notesAllowed);
      case 'TABLE':
        if (element.rows.length === 0) return [];
        return [this.table(element), new Paragraph({ spacing: { after: 60 } })];
      case 'DD':
        return this.children(element, { ...context, indent: context.indent + 720 }, notesAllowed);
      default:
        return this.children(element, context, notesAllowed);
    }
  }

  // Word takes one reference per footnote and none inside footnotes, so only
  // a note's first reference in the body is a real one; the others show the
  // note's number as its mark does. Notes are converted after the body, when
  // every note has its number.
  noteReference(note) {
    if (note.word !== null) return noteMark(note.word);
    note.word = ++this.state.wordNotes;
    return new FootnoteReferenceRun(note.word);
  }

  paragraph(context, options) {
    const properties = {};
    if (context.lead?.runs) {
      options = { ...options, children: [...context.lead.runs, ...(options.children ?? [])] };
      context.lead.runs = null;
    }
    if (context.numbering) {
      properties.numbering = { reference: context.numbering.reference, level: context.numbering.level };
    } else if (context.indent) {
      properties.indent = { left: context.indent };
    }
    if (context.alert) {
      // One box: Word joins the borders of following paragraphs that have
      // the same ones. Code keeps its own shade.
      const [colour, fill] = ALERT_COLOURS[context.alert];
      const side = { style: BorderStyle.SINGLE, size: 6, color: colour, space: 4 };
      properties.border = { top: side, bottom: side, right: side, left: { ...side, size: 24 } };
      if (!options.shading) properties.shading = { type: ShadingType.CLEAR, color: 'auto', fill };
    }
    if (context.quote) {
      // The paragraph's own indent beats its numbering level's, so a numbered
      // item inside a quote sits at the quote's indent.
      properties.indent = { left: (properties.indent?.left ?? 0) + QUOTE_INDENT };
      properties.border = { left: QUOTE_BORDER };
    }
    return new Paragraph({ ...options, ...properties });
  }

  // A drawn diagram as its picture, the source its alternative text; one
  // that could not be drawn or made a picture as its source, like code.
  diagram(element, context) {
    const diagram = this.state.diagrams.get(element);
    if (!diagram) {
      const source = element.ownerDocument.createElement('pre');
      source.textContent = element.getAttribute(sourceAttribute) ?? '';
      return this.code(source, context);
    }
    const scale = Math.min(1, PICTURE_MAX_WIDTH / diagram.width);
    const transformation = { width: Math.round(diagram.width * scale), height: Math.round(diagram.height * scale) };
    return this.paragraph(context, {
      alignment: AlignmentType.CENTER,
      children: [new ImageRun({
        type: 'svg',
        data: diagram.svg,
        fallback: { type: 'png', data: diagram.png },
        transformation,
        altText: { name: 'Diagram', description: diagram.source, title: 'Diagram' },
      })],
    });
  }

  code(element, context) {
    const pieces = [];
    const walk = (node, colour) => {
      for (const child of node.childNodes) {
        if (isText(child)) pieces.push({ text: child.data, colour });
        else if (isElement(child)) walk(child, syntaxColour(child) ?? colour);
      }
    };
    walk(element, undefined);
    if (pieces.length > 0) {
      const last = pieces[pieces.length - 1];
      last.text = last.text.replace(/\n+$/, '');
    }
    const runs = [];
    for (const { text, colour } of pieces) {
      text.split('\n').forEach((line, index) => {
        if (index > 0) runs.push(new TextRun({ break: 1, font: CODE_FONT }));
        if (line === '') return;
        // Word collapses leading spaces; no-break spaces keep the indentation.
        const kept = line.replace(/^ +/, (spaces) => '\u00A0'.repeat(spaces.length));
        runs.push(new TextRun({ text: kept, font: CODE_FONT, size: 19, color: colour }));
      });
    }
    return this.paragraph(context, {
      children: runs,
      shading: CODE_SHADING,
      spacing: { before: 60, after: 180, line: 252 },
    });
  }

  list(list, context, notesAllowed) {
    const level = Math.min(context.listLevel, DEEPEST_LEVEL);
    const reference = `list-${this.state.lists.length + 1}`;
    const ordered = list.tagName === 'OL';
    const start = startValue(list);
    this.state.lists.push({
      reference,
      levels: Array.from({ length: DEEPEST_LEVEL + 1 }, (_, i) => ({
        level: i,
        format: ordered ? LevelFormat.DECIMAL : LevelFormat.BULLET,
        text: ordered ? `%${i + 1}.` : BULLETS[i % 3],
        start,
        alignment: AlignmentType.LEFT,
        style: { paragraph: { indent: { left: levelIndent(i), hanging: 360 } } },
      })),
    });
    const items = [];
    for (const item of list.children) {
      if (item.tagName !== 'LI') continue;
      // A task item shows its box instead of a marker.
      const inner = !ordered && isTaskItem(item)
        ? { numbering: null, indent: levelIndent(level) - 360, quote: context.quote, alert: context.alert, listLevel: context.listLevel + 1 }
        : { numbering: { reference, level }, indent: 0, quote: context.quote, alert: context.alert, listLevel: context.listLevel + 1 };
      items.push(...this.children(item, inner, notesAllowed));
    }
    return items;
  }

  table(table) {
    const rows = Array.from(table.rows);
    // Loops, not spreads: a table may have more rows than a call takes arguments.
    const weights = [];
    for (const row of rows) {
      for (let c = 0; c < row.cells.length; c += 1) {
        weights[c] = Math.max(weights[c] ?? 4, Math.min(60, lengthOf(row.cells[c].textContent)));
      }
    }
    const widths = shares(TABLE_WIDTH, weights);
    return new Table({
      width: { size: TABLE_WIDTH, type: WidthType.DXA },
      columnWidths: widths,
      rows: rows.map((row) => new TableRow({
        tableHeader: row.parentElement?.tagName === 'THEAD',
        children: widths.map((width, c) => this.cell(row.cells[c], width)),
      })),
    });
  }

  cell(cell, width) {
    const header = cell?.tagName === 'TH';
    const align = cell?.style.textAlign;
    return new TableCell({
      width: { size: width, type: WidthType.DXA },
      borders: { top: CELL_BORDER, bottom: CELL_BORDER, left: CELL_BORDER, right: CELL_BORDER },
      margins: { top: 60, bottom: 60, left: 100, right: 100 },
      shading: header ? HEADER_SHADING : undefined,
      children: [new Paragraph({
        alignment: align === 'center' ? AlignmentType.CENTER : align === 'right' ? AlignmentType.RIGHT : undefined,
        // A nested key of front matter sits under its parent's.
        indent: depthOf(cell) > 0 ? { left: depthOf(cell) * KEY_INDENT } : undefined,
        spacing: { after: 0 },
        children: cell ? this.cellRuns(cell, header) : [],
      })],
    });
  }

  // A value of front matter keeps its lines (a YAML block of text has many).
  cellRuns(cell, header) {
    if (!cell.closest('table.front-matter')) return this.inlineChildren(cell, header ? { bold: true } : NO_FLAGS);
    return cell.textContent.split('\n').map((line, index) => new TextRun({ text: line, bold: header, break: index > 0 ? 1 : undefined }));
  }

  inlineChildren(element, flags) {
    return this.inlineNodes(element.childNodes, flags);
  }

  // The box of a task item brings its own space; the text after it starts
  // with one as well, and only one is kept.
  inlineNodes(nodes, flags) {
    const runs = [];
    let afterBox = false;
    for (const node of nodes) {
      if (afterBox && isText(node)) {
        const rest = node.data.replace(/^[ \t\n]+/, '');
        if (rest !== '') runs.push(...this.inline(node.ownerDocument.createTextNode(rest), flags));
      } else {
        runs.push(...this.inline(node, flags));
      }
      afterBox = isElement(node) && node.tagName === 'INPUT' && node.type === 'checkbox';
    }
    return runs;
  }

  inline(node, flags) {
    if (isText(node)) {
      const text = collapseSpace(node.data);
      return text ? [textRun(text, flags)] : [];
    }
    if (!isElement(node)) return [];
    if (hasClass(node, 'katex')) return [mathRun(texSource(node))];
    if (hasClass(node, 'footnote-backref')) return [];
    if (hasClass(node, 'img-fallback')) return [placeholderRun(node)];
    if (hasClass(node, 'footnote-ref')) {
      const id = (node.querySelector('a')?.getAttribute('href') ?? '').slice(1);
      const note = this.state.notes.get(id);
      if (note) return [this.noteReference(note)];
    }
    switch (node.tagName) {
      case 'STRONG':
      case 'B':
        return this.inlineChildren(node, { ...flags, bold: true });
      case 'EM':
      case 'I':
        return this.inlineChildren(node, { ...flags, italics: true });
      case 'DEL':
      case 'S':
        return this.inlineChildren(node, { ...flags, strike: true });
      case 'CODE':
      case 'KBD':
      case 'SAMP':
        return this.inlineChildren(node, { ...flags, code: true });
      // A run has one vertical alignment; the innermost of SUP and SUB wins.
      case 'SUP':
        return this.inlineChildren(node, { ...flags, superScript: true, subScript: false });
      case 'SUB':
        return this.inlineChildren(node, { ...flags, subScript: true, superScript: false });
      case 'MARK':
        return this.inlineChildren(node, { ...flags, mark: true });
      case 'BR':
        return [new TextRun({ break: 1 })];
      case 'INPUT':
        if (node.type !== 'checkbox') return [];
        return [new TextRun({ text: node.checked ? '\u2611 ' : '\u2610 ', font: 'Segoe UI Symbol' })];
      case 'IMG': {
        const picture = this.state.pictures.get(node);
        if (!picture) return [placeholderRun(node)];
        const alt = altText(node);
        return [new ImageRun({
          type: picture.type,
          data: picture.data,
          transformation: { width: picture.width, height: picture.height },
          altText: { name: alt, description: alt, title: alt },
        })];
      }
      case 'A': {
        const href = node.getAttribute('href') ?? '';
        if (!isExternal(href)) return this.inlineChildren(node, flags);
        return [new ExternalHyperlink({ link: href, children: this.inlineChildren(node, { ...flags, link: true }) })];
      }
      default:
        return this.inlineChildren(node, flags);
    }
  }
}

// Splits whole into parts in proportion to weights, each the exact share
// rounded down or up, so that the parts add up to whole: the largest
// remainders are rounded up, earlier columns first among equals.
function shares(whole, weights) {
  const total = weights.reduce((sum, weight) => sum + weight, 0);
  const exact = weights.map((weight) => (whole * weight) / total);
  const parts = exact.map(Math.floor);
  let left = whole - parts.reduce((sum, part) => sum + part, 0);
  const order = exact.map((value, index) => index).sort((a, b) => (exact[b] - parts[b]) - (exact[a] - parts[a]) || a - b);
  for (const index of order) {
    if (left <= 0) break;
    parts[index] += 1;
    left -= 1;
  }
  return parts;
}

// After a list item's first paragraph, its further paragraphs sit at the
// item's text instead of showing another marker.
function handOver(context) {
  if (!context.numbering) return context;
  return { ...context, numbering: null, indent: levelIndent(context.numbering.level) };
}

function depthOf(cell) {
  return Number(cell?.getAttribute('data-depth')) || 0;
}

function isTaskItem(item) {
  const isBox = (node) => node.tagName === 'INPUT' && node.type === 'checkbox';
  return Array.from(item.children).some((child) =>
    isBox(child) || (child.tagName === 'P' && Array.from(child.children).some(isBox)));
}

function syntaxColour(element) {
  const classes = element.getAttribute('class') ?? '';
  for (const [names, colour] of SYNTAX_COLOURS) {
    if (names.some((name) => classes.includes(name))) return colour;
  }
  return undefined;
}

function textRun(text, flags) {
  return new TextRun({
    text,
    bold: flags.bold,
    italics: flags.italics,
    strike: flags.strike,
    superScript: flags.superScript,
    subScript: flags.subScript,
    highlight: flags.mark ? 'yellow' : undefined,
    style: flags.link ? 'Hyperlink' : undefined,
    ...(flags.code ? { font: CODE_FONT, size: 20, shading: CODE_SHADING } : {}),
  });
}

function mathRun(tex) {
  return new TextRun({ text: tex, font: 'Cambria Math', italics: true });
}

function placeholderRun(element) {
  return new TextRun({ text: `[Image: ${altText(element)}]`, italics: true, color: '6E7781' });
}
