import { compareVersions, isAnnouncedVersion } from './version.js';

const notesLimit = 300;

// The download address to offer: the announced one only when it lies under the
// product website, since the host will open nothing else anyway.
export function downloadUrl(announced, website) {
  if (typeof announced === 'string' && announced.startsWith(`${website}/`)) return announced;
  return `${website}/#download`;
}

// Turns the parsed announcement into an offer, or null when it is not newer
// than the running version. Throws when the announcement is malformed.
export function offerFrom(announcement, currentVersion, website) {
  const version = announcement !== null && typeof announcement === 'object'
    ? announcement.version
    : undefined;
  if (!isAnnouncedVersion(version)) throw new Error('bad latest.json');
  if (compareVersions(version, currentVersion) <= 0) return null;
  const notes = typeof announcement.notes === 'string' ? announcement.notes.slice(0, notesLimit) : '';
  return { version, notes, url: downloadUrl(announcement.url, website) };
}

// Asks the website whether a version newer than currentVersion exists.
// Resolves to an offer {version, notes, url} or null; rejects on any failure.
// The time limit covers the whole exchange, body included: the request is
// aborted and the check fails even if the body never finishes arriving.
export async function checkForUpdate(currentVersion, {
  fetch: fetchImpl = (...args) => globalThis.fetch(...args),
  website,
  timeoutMs = 8000,
} = {}) {
  const controller = new AbortController();
  let timer;
  const expired = new Promise((resolve, reject) => {
    timer = setTimeout(() => {
      controller.abort();
      reject(new Error('timed out'));
    }, timeoutMs);
  });
  const exchange = (async () => {
    const response = await fetchImpl(`${website}/latest.json`, {
      cache: 'no-store',
      signal: controller.signal,
    });
    if (response.status < 200 || response.status > 299) throw new Error(`HTTP ${response.status}`);
    return offerFrom(await response.json(), currentVersion, website);
  })();
  // The loser of the race must not surface as an unhandled rejection.
  exchange.catch(() => {});
  expired.catch(() => {});
  try {
    return await Promise.race([exchange, expired]);
  } finally {
    clearTimeout(timer);
  }
}
