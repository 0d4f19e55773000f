// A fenced block whose language is "mermaid" leaves the worker as its source
// in a marked code block. The worker has no DOM to draw in; the page's thread
// draws it once the block is placed (diagrams.js), and until then, or when
// drawing is impossible, the reader still sees the source.
export const diagramLanguage = 'mermaid';
export const diagramSourceClass = 'mermaid-source';
// What takes the source block's place: a drawing, or the library's message.
// Both keep the source in an attribute, for the exports and for drawing
// again in another theme.
export const diagramClass = 'mermaid-diagram';
export const diagramErrorClass = 'mermaid-error';
export const sourceAttribute = 'data-mermaid-source';

export function diagramFence(markdown) {
  const fence = markdown.renderer.rules.fence;
  markdown.renderer.rules.fence = (tokens, index, options, env, renderer) => {
    const token = tokens[index];
    const language = token.info.trim().split(/\s+/)[0].toLowerCase();
    if (language !== diagramLanguage) return fence(tokens, index, options, env, renderer);
    const code = markdown.utils.escapeHtml(token.content);
    return `<pre class="${diagramSourceClass}"><code class="language-mermaid">${code}</code></pre>\n`;
  };
}
