// How a table is split into parts that each fit on a printed page.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { planTableParts } from '../../page/src/export/printTables.js';

// Rows written as heights; a string "+h" is a row joined to the one before.
const rowsOf = (heights) => heights.map((height) => (typeof height === 'string'
  ? { height: Number(height.slice(1)), joined: true }
  : { height, joined: false }));

test('parts fill the page where the table starts, then whole pages, each with the header', () => {
  const cases = [
    {
      name: 'a table that fits where it starts stays one part',
      rows: [10, 10, 10], header: 5, first: 35, page: 100,
      parts: [{ start: 0, newPage: false, height: 35 }],
    },
    {
      name: 'the rest of the first page, then full pages',
      rows: [30, 30, 30, 30, 30, 30, 30], header: 10, first: 75, page: 100,
      parts: [{ start: 0, newPage: false, height: 70 }, { start: 2, newPage: true, height: 100 },
        { start: 5, newPage: true, height: 70 }],
    },
    {
      name: 'no row fits below the header where the table starts: the first part begins the next page',
      rows: [30, 30], header: 10, first: 39, page: 100,
      parts: [{ start: 0, newPage: true, height: 70 }],
    },
    {
      name: 'rows a cell spans stay with the row it starts in',
      rows: [20, 20, 20, '+20', '+20', 20], header: 10, first: 100, page: 100,
      parts: [{ start: 0, newPage: false, height: 50 }, { start: 2, newPage: true, height: 90 }],
    },
    {
      name: 'a row taller than a page is a part of its own and what follows goes on',
      rows: [20, 250, 20, 20], header: 10, first: 100, page: 100,
      parts: [{ start: 0, newPage: false, height: 30 }, { start: 1, newPage: true, height: 260 },
        { start: 2, newPage: true, height: 50 }],
    },
    {
      name: 'a header that leaves no room gives each row a part',
      rows: [20, 20], header: 100, first: 100, page: 100,
      parts: [{ start: 0, newPage: true, height: 120 }, { start: 1, newPage: true, height: 120 }],
    },
    {
      name: 'a table without a header row',
      rows: [40, 40, 40], header: 0, first: 50, page: 80,
      parts: [{ start: 0, newPage: false, height: 40 }, { start: 1, newPage: true, height: 80 }],
    },
    { name: 'a table without body rows has no parts', rows: [], header: 10, first: 50, page: 100, parts: [] },
  ];
  for (const { name, rows, header, first, page, parts } of cases) {
    assert.deepEqual(planTableParts(rowsOf(rows), { header, first, page }), parts, name);
  }
});

test('a very long table is planned in one pass, every row in exactly one part', () => {
  const rows = Array.from({ length: 160_000 }, (_, index) => ({ height: 20 + (index % 7) * 9, joined: index % 11 === 1 }));
  const parts = planTableParts(rows, { header: 30, first: 400, page: 975 });
  assert.equal(parts[0].start, 0);
  for (let index = 1; index < parts.length; index += 1) {
    assert.ok(parts[index].start > parts[index - 1].start);
    assert.equal(rows[parts[index].start].joined, false);
    assert.ok(parts[index].height <= 975);
  }
});
