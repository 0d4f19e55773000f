// Where the reader was in a document, found again in a changed text. Pure:
// works on the two texts and source line ranges [first, end), as the render
// worker reports them for each top-level block.

// Lines as the Markdown parser counts them.
export function splitLines(text) {
  return text.split(/\r\n?|\n/);
}

// The start of the run of lines equal to want that lies nearest to near;
// -1 when there is none.
function findRun(lines, want, near) {
  if (want.length === 0) return -1;
  let best = -1;
  for (let at = 0; at + want.length <= lines.length; at += 1) {
    if (lines[at] !== want[0]) continue;
    let same = true;
    for (let k = 1; k < want.length && same; k += 1) same = lines[at + k] === want[k];
    if (!same) continue;
    if (best < 0 || Math.abs(at - near) < Math.abs(best - near)) best = at;
    // Matches only get further away from here on.
    if (at >= near) break;
  }
  return best;
}

// A block's own lines, trailing blank lines left out, so that a block
// followed by one more or one fewer blank line is still the same block.
function blockText(lines, [first, end]) {
  let last = Math.min(end, lines.length);
  while (last > first && lines[last - 1].trim() === '') last -= 1;
  return lines.slice(first, last);
}

// place: { lines: [first, end) of the block at the top of the view,
// headings: the lines of the headings before it, nearest first }.
// Returns { line, same }: the first line, in newText, of the block to bring
// to the top, and whether it is the same block (so its offset from the top
// can be kept too) or the nearest heading that is still there. When neither
// is left the reader stays at the same line number, within the new text.
export function findPlace(oldText, newText, place) {
  const before = splitLines(oldText);
  const after = splitLines(newText);
  const own = findRun(after, blockText(before, place.lines), place.lines[0]);
  if (own >= 0) return { line: own, same: true };
  for (const heading of place.headings ?? []) {
    const at = findRun(after, blockText(before, heading), heading[0]);
    if (at >= 0) return { line: at, same: false };
  }
  return { line: Math.max(0, Math.min(place.lines[0], after.length - 1)), same: false };
}
