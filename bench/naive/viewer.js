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

function show() {
  const started = performance.now();
  const content = document.getElementById('content');
  content.innerHTML = markdown.render(window.benchSource);
  // Layout, then the frame that paints it.
  void content.offsetHeight;
  requestAnimationFrame(() => setTimeout(() => {
    const complete = performance.now() - started;
    document.title = `result ${JSON.stringify({ complete, firstScreen: complete, stall: complete })}`;
  }, 0));
}

show();
