// Fits the tables of a print copy to pages. WebKit's printing cuts a table row
// at the end of a page and never repeats a header row, so a table that would
// cross the end of a page is split into tables that each fit on one page,
// each starting with a copy of the header rows. Every table avoids breaks
// inside it (styles.css): should a part not start where it was reckoned to,
// it moves to the next page whole instead of being cut.

// Room kept free on each page for rounding and the table's own borders.
const slack = 4;

// Beyond this many rows in all, laying the copy out once more and printing
// thousands of parts would make a PDF export take minutes longer than the
// printout itself; such tables print as they are.
const mostRows = 20000;

// Where the parts of a table start. rows: [{ height, joined }], where a joined
// row must stay with the row before it (a cell above spans down into it).
// header: the height every part adds for its header rows. first: the room left
// on the page where the table starts; page: the height of a whole page.
// Returns [{ start, newPage, height }]: the first row of each part, whether
// the part begins a page, and its height with the header. A group of rows
// taller than a page makes a part of its own, which the page cuts.
export function planTableParts(rows, { header, first, page }) {
  const parts = [];
  let room = first;
  let part = null;
  for (let start = 0; start < rows.length;) {
    let end = start + 1;
    let height = rows[start].height;
    while (end < rows.length && rows[end].joined) {
      height += rows[end].height;
      end += 1;
    }
    if (part !== null && part.height + height <= room) {
      part.height += height;
    } else if (part === null && header + height <= room) {
      part = { start, newPage: false, height: header + height };
      parts.push(part);
    } else {
      part = { start, newPage: true, height: header + height };
      parts.push(part);
      room = page;
    }
    start = end;
  }
  return parts;
}

const bodyRowsOf = (table) => Array.from(table.tBodies, (body) => Array.from(body.rows)).flat();

// Rows that a cell of an earlier row spans into cannot begin a part. A span
// of 0 reaches to the end of its group of rows; taken as the whole table.
function joinedRows(rows) {
  const joined = new Array(rows.length).fill(false);
  let reach = -1;
  rows.forEach((row, index) => {
    if (index <= reach) joined[index] = true;
    for (const cell of row.cells) {
      const span = cell.rowSpan === 0 ? rows.length : Math.max(1, cell.rowSpan);
      reach = Math.max(reach, index + span - 1);
    }
  });
  return joined;
}

// The left edges of the table's columns and its right edge, read from the
// header and the first rows, or null when those rows do not show every
// column on its own.
function columnEdges(table, rows, columns) {
  const lefts = new Set();
  const sample = [...(table.tHead ? Array.from(table.tHead.rows) : []), ...rows.slice(0, 200)];
  for (const row of sample) {
    for (const cell of row.cells) lefts.add(Math.round(cell.getBoundingClientRect().left * 100) / 100);
  }
  if (lefts.size !== columns) return null;
  return [...lefts].sort((a, b) => a - b).concat(table.getBoundingClientRect().right);
}

function columnCount(rows) {
  let count = 0;
  for (const row of rows.slice(0, 200)) {
    let cells = 0;
    for (const cell of row.cells) cells += Math.max(1, cell.colSpan);
    count = Math.max(count, cells);
  }
  return count;
}

// The geometry of one table as laid out unbroken.
function measure(table) {
  const rows = bodyRowsOf(table);
  const box = table.getBoundingClientRect();
  const tops = rows.map((row) => row.getBoundingClientRect().top);
  const bottom = rows.length > 0 ? rows[rows.length - 1].getBoundingClientRect().bottom : box.bottom;
  const joined = joinedRows(rows);
  const heightOf = (element) => (element ? element.getBoundingClientRect().height : 0);
  const head = heightOf(table.tHead);
  const columns = columnCount([...(table.tHead ? Array.from(table.tHead.rows) : []), ...rows]);
  return {
    table,
    rows,
    height: box.height,
    // Caption and foot are counted on every part, which errs on the safe side.
    header: head + heightOf(table.caption) + heightOf(table.tFoot),
    plan: rows.map((row, index) => ({ height: (index + 1 < rows.length ? tops[index + 1] : bottom) - tops[index], joined: joined[index] })),
    width: box.width,
    edges: columnEdges(table, rows, columns),
  };
}

// Gives table fixed columns, so that each part keeps the widths (and so the
// row heights) of the whole table.
function fixColumns(table, { width, edges }) {
  table.style.tableLayout = 'fixed';
  table.style.width = `${width}px`;
  table.style.maxWidth = 'none';
  for (const group of table.querySelectorAll(':scope > colgroup')) group.remove();
  const group = document.createElement('colgroup');
  for (let index = 0; index + 1 < edges.length; index += 1) {
    const column = document.createElement('col');
    column.style.width = `${edges[index + 1] - edges[index]}px`;
    group.append(column);
  }
  table.insertBefore(group, table.tHead ?? table.tBodies[0] ?? null);
}

function startPage(table) {
  table.style.breakBefore = 'page';
  table.style.pageBreakBefore = 'always';
}

// A new table after previous holding rows, with copies of the header rows.
function partAfter(previous, source, rows) {
  const part = source.cloneNode(false);
  part.removeAttribute('id');
  for (const group of source.querySelectorAll(':scope > colgroup')) part.append(group.cloneNode(true));
  if (source.tHead) part.append(source.tHead.cloneNode(true));
  let body = null;
  for (const row of rows) {
    if (body === null || body.source !== row.parentNode) {
      body = { element: row.parentNode.cloneNode(false), source: row.parentNode };
      part.append(body.element);
    }
    body.element.append(row);
  }
  startPage(part);
  previous.after(part);
  return part;
}

// Splits one measured table into its parts; returns the last.
function split(measured, parts) {
  const { table, rows } = measured;
  if (measured.edges !== null) fixColumns(table, measured);
  const foot = table.tFoot;
  // Rows leave bodies that are out of the page, which is much quicker than
  // taking them one by one from a table that is laid out.
  const bodies = Array.from(table.tBodies);
  for (const body of bodies) body.remove();
  const made = [table];
  for (let index = 1; index < parts.length; index += 1) {
    const end = index + 1 < parts.length ? parts[index + 1].start : rows.length;
    made.push(partAfter(made[made.length - 1], table, rows.slice(parts[index].start, end)));
  }
  for (const body of bodies) {
    if (body.rows.length > 0) table.insertBefore(body, foot);
  }
  if (foot && made.length > 1) made[made.length - 1].append(foot);
  // The parts follow each other with no gap; the last keeps the table's margin.
  for (const part of made.slice(0, -1)) part.style.marginBottom = '0';
  return made[made.length - 1];
}

// Where table begins in the printout: the copy is laid out in columns a page
// high, which break its content as the printout's pages do.
function printedTop(table, box, page) {
  const rect = table.getClientRects()[0];
  if (rect === undefined) return null;
  const column = Math.max(0, Math.floor((rect.left - box.left + 1) / page.width));
  return { column, offset: rect.top - box.top };
}

// Splits the tables of copy (laid out as it prints, page.width wide) so that
// no part crosses the end of a page of page.height. The copy must be shown
// while this runs; a table inside another table is left as it is.
export function fitTablesToPages(copy, page) {
  const pageHeight = Math.floor(page.height);
  const limit = pageHeight - slack;
  if (!(limit > 0)) return;
  const tables = Array.from(copy.querySelectorAll('table')).filter((table) => !table.parentElement.closest('table'));
  if (tables.reduce((count, table) => count + table.rows.length, 0) > mostRows) return;
  // Rows and columns are read from one layout, unbroken, before anything moves.
  const measured = tables.map(measure);
  // Then each table in turn finds where it begins on its page, with the
  // tables before it already split and nothing after it shown yet (only its
  // own header). What lies before a part put at the top of a page cannot move
  // what follows, so it leaves the columns too: each layout stays a few
  // pages long however long the document.
  const blocks = Array.from(copy.children);
  const later = [...blocks, ...tables];
  for (const element of later) element.setAttribute('data-print-later', '');
  Object.assign(copy.style, { columnWidth: `${page.width}px`, columnGap: '0', columnFill: 'auto', height: `${pageHeight}px` });
  try {
    const box = copy.getBoundingClientRect();
    let shown = 0;
    let gone = 0;
    for (const table of measured) {
      while (shown < blocks.length && (shown === 0 || !blocks[shown - 1].contains(table.table))) {
        blocks[shown].removeAttribute('data-print-later');
        shown += 1;
      }
      table.table.removeAttribute('data-print-later');
      table.table.setAttribute('data-print-head', '');
      const begins = printedTop(table.table, box, page);
      table.table.removeAttribute('data-print-head');
      if (table.rows.length === 0 || begins === null) continue;
      const { offset } = begins;
      if (offset + table.height <= limit) continue;
      const parts = planTableParts(table.plan, { header: table.header, first: limit - offset, page: limit });
      // Laid out across the end of a page first, a table keeps the room its
      // cells' lines were pushed by there and may outgrow the page, so every
      // part that begins a page is put there.
      let atPageTop = null;
      if (parts[0].newPage && offset > 0) {
        startPage(table.table);
        atPageTop = table.table;
      }
      if (parts.length > 1) atPageTop = split(table, parts);
      if (atPageTop === null) continue;
      for (; gone < shown - 1; gone += 1) blocks[gone].setAttribute('data-print-later', '');
    }
  } finally {
    for (const element of later) element.removeAttribute('data-print-later');
    for (const name of ['column-width', 'column-gap', 'column-fill', 'height']) copy.style.removeProperty(name);
  }
}
