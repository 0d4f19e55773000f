// The one way to the rendered document: every module that reads or replaces
// it asks here.
export function documentRoot() {
  return document.getElementById('content');
}
