// Heading ids: written ones are kept, the others come from the heading's text.

// The next number to try per base, for each set of used ids: a document of
// thousands of identical headings would otherwise try every earlier number
// again for each of them. Ids only ever join a set, so numbers found taken
// stay taken and the search can go on where it stopped.
const nextNumbers = new WeakMap();

// A new id from a heading's text, unique within used; the id is added to used.
export function headingSlug(text, used) {
  const base = text
    .trim()
    .toLowerCase()
    .replace(/[^\p{L}\p{N}\s-]/gu, '')
    .replace(/\s+/gu, '-') || 'section';
  let id = base;
  if (used.has(id)) {
    let numbers = nextNumbers.get(used);
    if (!numbers) {
      numbers = new Map();
      nextNumbers.set(used, numbers);
    }
    let k = numbers.get(base) ?? 1;
    for (id = `${base}-${k}`; used.has(id); id = `${base}-${k}`) k += 1;
    numbers.set(base, k + 1);
  }
  used.add(id);
  return id;
}

// Gives every heading in root without an id one from its text; used holds
// the ids generated so far in this document.
export function nameHeadings(root, used) {
  for (const heading of root.querySelectorAll('h1, h2, h3, h4, h5, h6')) {
    if (heading.id === '') heading.id = headingSlug(heading.textContent, used);
  }
}
