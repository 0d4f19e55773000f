// Path text as the page handles it. Paths come from Windows ("\") or POSIX
// ("/") hosts, so both separators count everywhere.

const lastSeparator = (p) => Math.max(p.lastIndexOf('/'), p.lastIndexOf('\\'));

// The folder part of a path; a bare name is its own folder.
export function folderOf(p) {
  const at = lastSeparator(p);
  return at < 0 ? p : p.slice(0, at);
}

// The folder that relative references in the document at path start from. A
// bare file name (as typed after the program's name in a terminal) lies in
// the working directory, not in a folder named like the file.
export function documentFolder(path) {
  return lastSeparator(path) < 0 ? '.' : folderOf(path);
}

// The last part of a path; empty when the path ends with a separator.
export function fileNameOf(p) {
  return p.slice(lastSeparator(p) + 1);
}

const absolute = /^([a-zA-Z]:[\\/]|[\\/])/;

// Decodes every escape, "/" and "#" included; a reference that cannot be
// decoded is taken as written (a literal "100%.png" must still resolve).
function decodeReference(ref) {
  try {
    return decodeURIComponent(ref);
  } catch {
    return ref;
  }
}

// Resolves a reference from the document against a folder. Absolute
// references are returned as they are; ".." and "." are applied to the
// folder's segments without touching the folder itself. A relative folder
// (the working directory ".", or one that already climbs out of it) keeps
// each ".." that reaches above it: "../x.png" beside a document opened as
// "doc.md" lies in the parent of the working directory, not in it.
export function resolvePath(base, ref) {
  const s = decodeReference(ref).split(/[?#]/, 1)[0];
  if (absolute.test(s)) return s;
  const sep = base.includes('\\') ? '\\' : '/';
  const segments = base.split(/[\\/]/);
  const relative = !absolute.test(base) && base !== '';
  for (const piece of s.split(/[\\/]/)) {
    if (piece === '..') climb(segments, relative);
    else if (piece !== '.' && piece !== '') segments.push(piece);
  }
  return segments.join(sep);
}

function climb(segments, relative) {
  const last = segments.at(-1);
  if (!relative || (segments.length > 0 && last !== '.' && last !== '..')) segments.pop();
  else if (last === '.') segments[segments.length - 1] = '..';
  else segments.push('..');
}
