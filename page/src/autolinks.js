// Which plain text markdown-it's link finder may turn into a link. Two
// refinements over its defaults: a file name such as BUILDING.md is not a web
// address (".md" happens to be a country domain), and a link ends before
// full-width punctuation, which CJK text puts right after an address.

// Extensions of files that READMEs name in running text.
const fileExtensions = new Set(['md', 'markdown', 'mdown', 'mkd', 'mkdn', 'mdwn', 'mdtxt', 'mdtext', 'txt', 'text']);

// CJK symbols and punctuation, vertical and compatibility forms, and the
// punctuation of the full-width and half-width forms block.
const fullWidthPunctuation = /[\u3000-\u303f\ufe10-\ufe1f\ufe30-\ufe4f\uff01-\uff0f\uff1a-\uff20\uff3b-\uff40\uff5b-\uff65]/u;

// True when a match is a bare name (no scheme, no "www.") whose host ends in
// a Markdown or text file extension.
export function isFileName(match) {
  if (match.schema !== '' || /^www\./i.test(match.text)) return false;
  const host = match.text.split(/[/?#:]/, 1)[0];
  const dot = host.lastIndexOf('.');
  return dot >= 0 && fileExtensions.has(host.slice(dot + 1).toLowerCase());
}

// The match cut before its first full-width punctuation mark, or null when
// nothing of it would remain.
export function cutAtFullWidth(match) {
  const at = match.text.search(fullWidthPunctuation);
  if (at < 0) return match;
  if (at === 0) return null;
  const cut = match.text.length - at;
  // url is text with a scheme put in front for the bare forms.
  if (!match.url.endsWith(match.text)) return null;
  return {
    ...match,
    lastIndex: match.lastIndex - cut,
    raw: match.raw.slice(0, Math.max(0, match.raw.length - cut)),
    text: match.text.slice(0, at),
    url: match.url.slice(0, match.url.length - cut),
  };
}

function refine(match) {
  const cut = cutAtFullWidth(match);
  return cut === null || isFileName(cut) ? null : cut;
}

// Installs both refinements on a linkify-it instance. markdown-it asks it in
// two places: match() for text in general, matchAtStart() for an address
// that starts with a scheme.
export function refineAutolinks(linkify) {
  const match = linkify.match.bind(linkify);
  const matchAtStart = linkify.matchAtStart.bind(linkify);
  linkify.match = (text) => {
    const found = match(text);
    return found === null ? null : found.map(refine).filter((m) => m !== null);
  };
  linkify.matchAtStart = (text) => {
    const found = matchAtStart(text);
    return found === null ? null : refine(found);
  };
  return linkify;
}
