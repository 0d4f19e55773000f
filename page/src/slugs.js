// Where an in-document link such as "#references--thanks" lands. Headings
// keep the ids this page gives them; a fragment that matches no id is tried
// against the ids GitHub would have given the same headings, because that is
// the rule most READMEs and their tables of contents were written for.

// GitHub's id for one heading text: lower-cased, punctuation and symbols
// dropped (letters, marks, numbers, "_" and "-" stay), each space a hyphen.
export function githubSlug(text) {
  return text.trim().toLowerCase().replace(/[^\p{L}\p{M}\p{N}\p{Pc} -]/gu, '').replaceAll(' ', '-');
}

// GitHub's ids for a list of heading texts in document order: a repeated
// slug gets "-1", "-2", … after it, skipping any that is already taken.
export function githubSlugs(texts) {
  const seen = new Map();
  return texts.map((text) => {
    const base = githubSlug(text);
    let slug = base;
    while (seen.has(slug)) {
      const count = seen.get(base) + 1;
      seen.set(base, count);
      slug = `${base}-${count}`;
    }
    seen.set(slug, 0);
    return slug;
  });
}

// The element of root (the rendered document) that the fragment names: the
// element with that id, else the heading whose GitHub-style id it is, else
// null.
export function fragmentTarget(root, fragment) {
  if (fragment === '') return null;
  for (const element of root.querySelectorAll('[id]')) {
    if (element.id === fragment) return element;
  }
  const headings = [...root.querySelectorAll('h1, h2, h3, h4, h5, h6')];
  const at = githubSlugs(headings.map((heading) => heading.textContent)).indexOf(fragment);
  return at < 0 ? null : headings[at];
}
