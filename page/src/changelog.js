// Release dates from the changelog that the page carries.

// The changelog with every line break as CR LF, whatever the checkout used.
export function withCrlf(text) {
  return text.replace(/\r\n|\r|\n/g, '\r\n');
}

// The date (YYYY-MM-DD) on the first release heading of version, or null when
// the changelog does not list that version or its heading carries no date.
export function releaseDate(changelogText, version) {
  const heading = `## [${version}]`;
  const line = changelogText.split(/\r\n|\r|\n/).find((each) => each.startsWith(heading));
  if (line === undefined) return null;
  const date = /[0-9]{4}-[0-9]{2}-[0-9]{2}/.exec(line);
  return date ? date[0] : null;
}
