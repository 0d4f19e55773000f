// Decides where raw HTML written across several blocks ends, with a real HTML
// parser: parse5's tree builder, fed block by block, is asked whether the
// parser is back where a fresh piece of HTML would start. Only then can the
// next block be sanitized on its own and still give the tree the whole
// document would have.
import { InsertionMode, Parser, TokenizerMode } from 'parse5';
import { bodyStart } from './bodyStart.js';

export class HtmlBalance {
  // The sanitizer's parser runs without scripting (noscript is markup), and
  // so does this one.
  #parser = new Parser({ scriptingEnabled: false });

  // atDocumentStart: the first block of the document, which is parsed
  // without the body start tag, as the whole document would be.
  constructor(atDocumentStart) {
    if (!atDocumentStart) this.write(bodyStart);
  }

  write(html) {
    this.#parser.tokenizer.write(html, false);
  }

  // True when nothing is left open: only html and body on the stack, no
  // formatting element waiting to be reopened in the next paragraph, the body
  // as insertion mode, and the tokenizer outside any tag, comment or raw text.
  get settled() {
    const parser = this.#parser;
    return parser.insertionMode === InsertionMode.IN_BODY
      && parser.openElements.stackTop === 1
      && parser.activeFormattingElements.newest === null
      && parser.tokenizer.state === TokenizerMode.DATA;
  }
}
