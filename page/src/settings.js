// The page's few settings live in the web view's local storage. Storage can be
// missing or refuse access; the page then works on with its defaults, so both
// helpers swallow those failures.

// The stored value under key, or null when there is none or it cannot be read.
export function readSetting(key) {
  try {
    return window.localStorage.getItem(key);
  } catch {
    return null;
  }
}

// Stores value under key; a failed write is ignored.
export function writeSetting(key, value) {
  try {
    window.localStorage.setItem(key, value);
  } catch {
    // Nothing to do: the setting just is not remembered.
  }
}
