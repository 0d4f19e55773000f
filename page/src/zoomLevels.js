// The zoom levels a reader steps through and the keys that step them.
// Pure, so the rules can be tested on their own.
export const zoomLevels = Object.freeze([0.5, 0.67, 0.75, 0.8, 0.9, 1, 1.1, 1.25, 1.5, 1.75, 2, 2.5, 3]);

// The next level from value in direction (+1 or -1), or value itself at an
// end. A stored value between two levels moves to the neighbouring one.
export function stepZoom(value, direction) {
  if (direction > 0) return zoomLevels.find((candidate) => candidate > value + 1e-9) ?? zoomLevels.at(-1);
  return zoomLevels.findLast((candidate) => candidate < value - 1e-9) ?? zoomLevels[0];
}

// A stored level, or 1 when it is missing or not one a reader could set.
export function storedZoom(text) {
  const value = Number(text);
  if (text === null || text === '' || !Number.isFinite(value)) return 1;
  return Math.min(zoomLevels.at(-1), Math.max(zoomLevels[0], value));
}

// Ctrl+Plus comes as "+" or "=" (the same key unshifted) and from the keypad.
export function zoomKey(event) {
  if (!event.ctrlKey && !event.metaKey) return null;
  if (event.altKey) return null;
  if (event.key === '+' || event.key === '=' || event.code === 'NumpadAdd') return 'in';
  if (event.key === '-' || event.key === '_' || event.code === 'NumpadSubtract') return 'out';
  if (event.key === '0' || event.code === 'Numpad0' || event.code === 'Digit0') return 'reset';
  return null;
}
