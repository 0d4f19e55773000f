// The reader's way back and forward: the documents opened and the jumps made
// inside them, each with the place the reader was at. Pure: the page keeps
// its own list, since the web view itself never leaves the page.
//
// An entry is { path, fragment, scroll }: fragment is the place a link named
// (null for a document's top or a jump without a name), scroll the reading
// position last seen there, or null before it was ever left.

// Enough for a long reading session; the oldest entries go first.
export const historyLimit = 200;

export function createHistory(limit = historyLimit) {
  let entries = [];
  let index = -1;

  // Before leaving the current entry its place is kept, so that coming back
  // lands where the reader left it rather than where the entry began.
  function keepPlace(scroll) {
    if (index >= 0 && typeof scroll === 'number' && Number.isFinite(scroll)) entries[index].scroll = scroll;
  }

  return {
    current: () => (index >= 0 ? { ...entries[index] } : null),
    canGoBack: () => index > 0,
    canGoForward: () => index < entries.length - 1,

    // A new document or jump: everything ahead of the current entry is
    // dropped, as in any browser. The same document opened again without a
    // named place (a second open, a reload) stays one entry.
    visit({ path, fragment = null, scroll = null }, leavingScroll = null) {
      keepPlace(leavingScroll);
      const here = index >= 0 ? entries[index] : null;
      if (here !== null && here.path === path && fragment === null && scroll === null) return;
      entries = entries.slice(0, index + 1);
      entries.push({ path, fragment, scroll });
      if (entries.length > limit) entries = entries.slice(entries.length - limit);
      index = entries.length - 1;
    },

    // The entry to show after moving one step, or null when there is none.
    back(leavingScroll = null) {
      if (index <= 0) return null;
      keepPlace(leavingScroll);
      index -= 1;
      return { ...entries[index] };
    },

    forward(leavingScroll = null) {
      if (index >= entries.length - 1) return null;
      keepPlace(leavingScroll);
      index += 1;
      return { ...entries[index] };
    },
  };
}
