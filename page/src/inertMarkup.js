// Markup that the sanitizer would return unchanged, parsed the way it
// parses: as a document of its own, without scripting, whose body becomes a
// fragment of that inert document (nothing in it is requested or runs).
const inertParser = new DOMParser();

export function parseInert(html) {
  const parsed = inertParser.parseFromString(html, 'text/html');
  const fragment = parsed.createDocumentFragment();
  while (parsed.body.firstChild) fragment.appendChild(parsed.body.firstChild);
  return fragment;
}
