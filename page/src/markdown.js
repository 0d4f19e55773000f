// The one Markdown renderer of the page, configured once.
import MarkdownIt from 'markdown-it';
import footnote from 'markdown-it-footnote';
import taskLists from 'markdown-it-task-lists';
import katexModule from '@vscode/markdown-it-katex';
import katex from 'katex';
import { emojiPlugin } from './emoji.js';
import { alertsPlugin } from './alerts.js';
import { frontMatterPlugin } from './frontMatter.js';
import { highlightCode, maxHighlightedLength } from './highlighter.js';
import { refineAutolinks } from './autolinks.js';
import { diagramFence } from './diagramFence.js';

// The package is CommonJS with its function on "default".
const katexPlugin = katexModule.default ?? katexModule;

// The math plugin refuses "$" after an inline HTML start tag such as
// <span>, so that attribute values and tag text are left alone. It looks at
// the last token, which is still the tag while text after it is pending;
// flushing that text first limits the refusal to a "$" directly after the tag.
function settleTextBeforeDollar(state, silent) {
  if (!silent && state.src.charCodeAt(state.pos) === 0x24 /* $ */ && state.pending
    && state.tokens.at(-1)?.type === 'html_inline') {
    state.pushPending();
  }
  return false;
}

// The plugin tells a start tag that opens no math with the pattern
// /^<\w+.+[^/]>$/, which backtracks over the whole tag: a "$" after a tag
// of 64 000 letters took seconds, and every further "$" as long again. This
// is the same test in one pass: "<", a word character, one or more
// characters on one line, a last one other than "/", then ">".
const lineEnds = /[\n\r\u2028\u2029]/;

export function opensNoMath(tag) {
  const { length } = tag;
  return length >= 5 && tag[0] === '<' && /\w/.test(tag[1]) && tag[length - 1] === '>'
    && tag[length - 2] !== '/' && !lineEnds.test(tag.slice(2, length - 2));
}

// Runs the plugin's rule with that test done here: the tag is shown to the
// rule as a token of another type for the length of the call.
function linearTagCheck(rule) {
  return (state, silent) => {
    const last = state.tokens.at(-1);
    if (state.src.charCodeAt(state.pos) !== 0x24 /* $ */ || last?.type !== 'html_inline') return rule(state, silent);
    if (opensNoMath(last.content)) return false;
    last.type = 'html_inline_checked';
    try {
      return rule(state, silent);
    } finally {
      last.type = 'html_inline';
    }
  };
}

// An unclosed "$$" block ends with its container, but the plugin then also
// skips the line after it: the line that ended a list item, or the line
// after a blockquote. That text would silently vanish from the document, so
// the block is made to stop right before that line.
function keepLineAfterOpenBlock(rule) {
  return (state, startLine, endLine, silent) => {
    if (!rule(state, startLine, endLine, silent)) return false;
    if (silent) return true;
    // The last line the block took.
    const last = state.line - 1;
    const outdented = last > startLine && last < endLine
      && state.bMarks[last] + state.tShift[last] < state.eMarks[last]
      && state.tShift[last] < state.blkIndent;
    if (outdented || last >= endLine) {
      state.line = Math.min(last, endLine);
      const token = state.tokens.at(-1);
      if (token.map) token.map[1] = state.line;
    }
    return true;
  };
}

// The footnote plugin appends each note with tokens = tokens.concat(…),
// which copies the whole token stream once per note: a long document with
// many notes takes seconds. Running it on a list whose concat appends in
// place gives the same tokens in linear time. filter() keeps the subclass.
class AppendingTokenList extends Array {
  concat(...lists) {
    for (const list of lists) {
      if (Array.isArray(list)) for (const item of list) this.push(item);
      else this.push(list);
    }
    return this;
  }
}

function linearFootnoteTail(rule) {
  return (state) => {
    state.tokens = AppendingTokenList.from(state.tokens);
    try {
      return rule(state);
    } finally {
      state.tokens = Array.from(state.tokens);
    }
  };
}

// KaTeX limits how often macros expand (maxExpand), not how much they
// produce: a macro that doubles its argument on each expansion
// ($\gdef\c#1{\c{#1#1}}\c{x}$) asks for 2^1000 tokens and hangs the page
// in WebKit, and a long body expanded a thousand times asks for millions of
// symbols. So every formula gets a fresh macro table that wraps the macros
// the formula defines; each expansion of one is counted, and the formula
// fails with an error once they produce too much or leave too much pending.
const macroTokenBudget = 100_000;
const pendingTokenLimit = 20_000;

function guardedMacroTable() {
  let produced = 0;
  const guard = (definition) => (expander) => {
    produced += definition.tokens.length;
    // The tokens waiting on the expander's stack hold the arguments that the
    // previous expansions pasted.
    const pending = expander.stack?.length ?? 0;
    if (produced > macroTokenBudget || pending > pendingTokenLimit) {
      throw new katex.ParseError('Macros expand to a formula too large to show');
    }
    return definition;
  };
  return new Proxy({}, {
    set(table, name, value) {
      // Only definitions from \def, \newcommand and the like; \let copies of
      // primitives must stay unexpandable, and functions are already wrapped.
      const defined = value !== null && typeof value === 'object'
        && Array.isArray(value.tokens) && !value.unexpandable;
      table[name] = defined ? guard(value) : value;
      return true;
    },
  });
}

const boundedKatex = {
  renderToString: (tex, options) => katex.renderToString(tex, { ...options, macros: guardedMacroTable() }),
};

// Code too long to highlight is still one long run of lines, and laying out
// millions of them in one go takes the page many seconds. Cut at line ends
// into blocks of their own (styled to look like one), the lines can be shown
// part by part; the code element's text stays exactly the code.
const codePartLength = 64 * 1024;

function codeParts(code) {
  const parts = [];
  for (let start = 0; start < code.length;) {
    const newline = code.indexOf('\n', start + codePartLength);
    const end = newline < 0 ? code.length : newline + 1;
    parts.push(code.slice(start, end));
    start = end;
  }
  return parts;
}

const partOpen = '<span class="code-part">';
const partClose = '</span>';

// The markup of a code block made of parts, as { open, parts, close }: what
// comes before the first part, each part's span, and what follows the last.
// The parts' text is escaped, so these markers occur only where they were
// put. Any other markup gives null.
export function partsOfCode(html) {
  const first = html.indexOf(partOpen);
  const close = html.lastIndexOf('</code></pre>');
  if (first < 0 || close < first) return null;
  const spans = html.slice(first + partOpen.length, close - partClose.length).split(partClose + partOpen);
  return { open: html.slice(0, first), parts: spans.map((text) => partOpen + text + partClose), close: html.slice(close) };
}

function partedCode(code) {
  const { escapeHtml } = markdown.utils;
  return codeParts(code).map((part) => `<span class="code-part">${escapeHtml(part)}</span>`).join('');
}

function highlightOrPart(code, language) {
  return code.length > maxHighlightedLength ? partedCode(code) : highlightCode(code, language);
}

export const markdown = new MarkdownIt('default', {
  html: true,
  linkify: true,
  typographer: false,
  highlight: highlightOrPart,
})
  .use(footnote)
  .use(taskLists, { enabled: false })
  .use(katexPlugin, { katex: boundedKatex })
  .use(frontMatterPlugin)
  .use(alertsPlugin)
  // Shortcodes only: ":)" and ":-(" in prose stay as written.
  .use(emojiPlugin)
  .use(diagramFence);

refineAutolinks(markdown.linkify);

markdown.inline.ruler.before('math_inline', 'math_after_html_text', settleTextBeforeDollar);
const mathInline = markdown.inline.ruler.__rules__.find((rule) => rule.name === 'math_inline');
markdown.inline.ruler.at('math_inline', linearTagCheck(mathInline.fn), { alt: mathInline.alt });
const footnoteTail = markdown.core.ruler.__rules__.find((rule) => rule.name === 'footnote_tail');
markdown.core.ruler.at('footnote_tail', linearFootnoteTail(footnoteTail.fn));
const mathBlock = markdown.block.ruler.__rules__.find((rule) => rule.name === 'math_block');
markdown.block.ruler.at('math_block', keepLineAfterOpenBlock(mathBlock.fn), { alt: mathBlock.alt });

// Indented code takes the same way as fenced code when it is that long.
const indentedCode = markdown.renderer.rules.code_block;
markdown.renderer.rules.code_block = (tokens, index, options, env, renderer) => {
  const { content } = tokens[index];
  if (content.length <= maxHighlightedLength) return indentedCode(tokens, index, options, env, renderer);
  return `<pre${renderer.renderAttrs(tokens[index])}><code>${partedCode(content)}</code></pre>\n`;
};

// Formulas put off: while env.formulas is a list, each formula renders as a
// light placeholder holding its TeX source, and KaTeX's markup for it is
// added to the list, in document order. The page places the markup when the
// formula comes near the view (formulas.js): KaTeX's markup is most of the
// elements of a document rich in formulas, and laying it all out is slow.
const placeholderClass = 'formula-pending';

function putOff(rule, element) {
  return (tokens, index, options, env, renderer) => {
    const markup = rule(tokens, index, options, env, renderer);
    if (!Array.isArray(env.formulas)) return markup;
    // The line end after a display formula stays in the block.
    const end = markup.endsWith('\n') ? '\n' : '';
    env.formulas.push(markup.slice(0, markup.length - end.length));
    const source = markdown.utils.escapeHtml(tokens[index].content);
    return `<${element} class="${placeholderClass}">${source}</${element}>${end}`;
  };
}

for (const [name, element] of [['math_inline', 'span'], ['math_block', 'p'], ['math_inline_block', 'p'], ['math_inline_bare_block', 'p']]) {
  const rule = markdown.renderer.rules[name];
  if (rule) markdown.renderer.rules[name] = putOff(rule, element);
}
