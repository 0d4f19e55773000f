// Whether an export is running, and the Save as button that follows it: a
// document opened during an export must not offer a second export before the
// first has ended.
let running = false;

const saveButton = () => document.getElementById('save');

export const exportRunning = () => running;

export function setExportRunning(value) {
  running = value;
  saveButton().disabled = value;
}

// Offers Save as for a document that is now shown; while an export runs, its
// end offers it instead.
export function offerSave() {
  if (!running) saveButton().disabled = false;
}
