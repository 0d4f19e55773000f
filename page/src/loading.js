// Shows that a document is on its way when reading and showing it takes
// long enough to notice: a thin bar and the file's name in the toolbar, and
// in place of the empty window's invitation when nothing is shown yet.
import { fileNameOf } from './paths.js';

const noticeAfterMilliseconds = 300;
let latest = 0;

function emptyArea() {
  return document.getElementById('empty');
}

// Starts the clock for the document at path; returns the function that
// ends it. Only the latest load shows.
export function startBusy(path) {
  const token = ++latest;
  const timer = setTimeout(() => {
    if (token !== latest) return;
    const name = fileNameOf(path);
    const bar = document.getElementById('loading');
    document.getElementById('loading-name').textContent = name;
    bar.hidden = false;
    const empty = emptyArea();
    if (!empty.hidden) {
      const label = document.createElement('div');
      label.className = 'loading-label';
      label.textContent = `Opening ${name}`;
      const progress = document.createElement('div');
      progress.className = 'loading-track';
      progress.setAttribute('role', 'progressbar');
      empty.replaceChildren(label, progress);
      empty.dataset.loading = '';
    }
  }, noticeAfterMilliseconds);
  return () => {
    clearTimeout(timer);
    if (token !== latest) return;
    document.getElementById('loading').hidden = true;
    const empty = emptyArea();
    // A failure message written meanwhile stays.
    if (empty.dataset.loading !== undefined && empty.querySelector('.loading-track')) {
      empty.textContent = 'Open or drop a Markdown file';
    }
    delete empty.dataset.loading;
  };
}
