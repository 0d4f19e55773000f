// The naive viewer the render benchmarks compare against: markdown-it with the
// same plugins and highlighting, the HTML put in with innerHTML, then layout.
// No sanitizing, no slicing. It reports through the document title.
import MarkdownIt from 'markdown-it';
import footnote from 'markdown-it-footnote';
import taskLists from 'markdown-it-task-lists';
import katexModule from '@vscode/markdown-it-katex';
import katex from 'katex';
import hljs from 'highlight.js/lib/common';

const katexPlugin = katexModule.default ?? katexModule;
const markdown = new MarkdownIt('default', {
  html: true,
  linkify: true,
  highlight: (code, language) => (language && hljs.getLanguage(language)
    ? hljs.highlight(code, { language, ignoreIllegals: true }).value : ''),
})
  .use(footnote)
  .use(taskLists, { enabled: false })
  .use(katexPlugin, { katex });

// The footnote plugin appends each note with tokens.concat(…), copying the
// whole token stream per note; the viewer works round that, and a baseline
// slowed down by it would flatter the viewer, so this one does the same.
class AppendingTokenList extends Array {
  concat(...lists) {
    for (const list of lists) {
      if (Array.isArray(list)) for (const item of list) this.push(item);
      else this.push(list);
    }
    return this;
  }
}
const footnoteTail = markdown.core.ruler.__rules__.find((rule) => rule.name === 'footnote_tail').fn;
markdown.core.ruler.at('footnote_tail', (state) => {
  state.tokens = AppendingTokenList.from(state.tokens);
  try {
    return footnoteTail(state);
  } finally {
    state.tokens = Array.from(state.tokens);
  }
});

function show() {
  const started = performance.now();
  const content = document.getElementById('content');
  const html = markdown.render(window.benchSource);
  const rendered = performance.now() - started;
  content.innerHTML = html;
  const inserted = performance.now() - started;
  // Layout, then the frame that paints it.
  void content.offsetHeight;
  const laidOut = performance.now() - started;
  requestAnimationFrame(() => setTimeout(() => {
    const complete = performance.now() - started;
    document.title = `result ${JSON.stringify({ complete, firstScreen: complete, stall: complete, rendered, inserted, laidOut })}`;
  }, 0));
}

show();
