// Front matter: a YAML block between "---" lines at the very start of a
// document, shown as a compact key/value table; YAML that does not parse
// shows as code with the parser's message. A markdown-it plugin that runs in
// the render worker. The YAML is read by frontMatterReader.js, which the
// worker loads only for a text that starts with "---" and hands over as
// env.readFrontMatter; without it the block is not front matter.

// Rows deeper than this share its indent (the reader goes no deeper).
const deepestIndent = 8;
const maxTitleLength = 200;

const fence = /^---[ \t]*$/;
const closing = /^(?:---|\.\.\.)[ \t]*$/;

function lineAt(state, line) {
  return state.src.slice(state.bMarks[line] + state.tShift[line], state.eMarks[line]);
}

// The block rule: only the document's first line may open front matter, and
// only a closing line ends it. A quote on the first line starts its own
// line numbers at 0 too, so the container is checked as well.
function frontMatterRule(state, startLine, endLine, silent) {
  if (startLine !== 0 || state.parentType !== 'root' || state.tokens.length > 0) return false;
  const read = state.env.readFrontMatter;
  if (typeof read !== 'function') return false;
  if (state.blkIndent !== 0 || state.tShift[0] !== 0 || !fence.test(lineAt(state, 0))) return false;
  let end = 1;
  while (end < endLine && !(state.tShift[end] === 0 && closing.test(lineAt(state, end)))) end += 1;
  if (end >= endLine) return false;
  const source = state.src.slice(state.bMarks[1], state.bMarks[end]);
  const shown = read(source);
  // YAML that parses to a plain value or a list is not front matter: those
  // lines are an ordinary rule and text.
  if (shown.kind === 'other') return false;
  if (silent) return true;
  const token = state.push('front_matter', '', 0);
  token.block = true;
  token.map = [0, end + 1];
  token.content = source;
  token.meta = shown;
  if (shown.kind === 'table') {
    const title = shown.rows.find((row) => row.depth === 0 && row.key === 'title' && row.scalar);
    if (title) state.env.title = cleanTitle(title.value);
  }
  state.line = end + 1;
  return true;
}

function cleanTitle(text) {
  const line = text.replace(/\s+/g, ' ').trim();
  return line.length > maxTitleLength ? `${line.slice(0, maxTitleLength)}…` : line;
}

function renderFrontMatter(tokens, index, escapeHtml) {
  const shown = tokens[index].meta;
  if (shown.kind === 'empty') return '';
  if (shown.kind === 'error') {
    return '<div class="front-matter-invalid">\n'
      + `<p class="front-matter-error">Front matter is not valid YAML: ${escapeHtml(shown.message)}</p>\n`
      + `<pre><code class="language-yaml">${escapeHtml(tokens[index].content)}</code></pre>\n</div>\n`;
  }
  const rows = shown.rows.map((row) => {
    const depth = row.depth > 0 ? ` data-depth="${Math.min(row.depth, deepestIndent)}"` : '';
    return `<tr><th scope="row"${depth}>${escapeHtml(row.key)}</th><td>${escapeHtml(row.value)}</td></tr>\n`;
  });
  return `<table class="front-matter">\n<tbody>\n${rows.join('')}</tbody>\n</table>\n`;
}

export function frontMatterPlugin(md) {
  md.block.ruler.before('table', 'front_matter', frontMatterRule, { alt: [] });
  md.renderer.rules.front_matter = (tokens, index) => renderFrontMatter(tokens, index, md.utils.escapeHtml);
}
