// Tells the host which document the page shows, so that it watches that one
// file (and no other) for changes.
import { invoke } from './host.js';

let watched = null;

export function watchDocument(path) {
  if (path === watched) return;
  watched = path;
  // A host that cannot watch only means no live updates.
  invoke('watch_file', { path }).catch(() => {});
}
