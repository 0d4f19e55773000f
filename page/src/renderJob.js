// The render worker's renderer: parses a whole document once (footnotes and
// references defined later resolve across blocks), then renders it block by
// block with the same environment and posts the blocks back in batches, the
// first as soon as it can fill a screen. Formulas come apart from their
// blocks, to be placed as they come near the view (formulas.js). Loaded by
// renderWorker.js.
import { documentBlocks } from './documentBlocks.js';
import { markdown, partsOfCode } from './markdown.js';

// HTML characters in the first batch: about a screenful.
const firstBatchLength = 16 * 1024;
// Later batches are posted at least this often, so the page can place them
// while the rest is rendered.
const batchMilliseconds = 50;

// parts: what workerParts.js loaded for this text (the front matter reader
// and the emoji table), which the plugins find in the environment.
export function renderJob(job, text, { readFrontMatter = null, emoji = null } = {}) {
  // A fresh environment for every document: footnote numbers start at 1.
  const env = { readFrontMatter, emoji };
  const tokens = markdown.parse(text, env);
  const render = (list) => markdown.renderer.render(list, markdown.options, env);
  const renderPuttingOff = (list) => {
    env.formulas = [];
    try {
      return { html: render(list), formulas: env.formulas };
    } finally {
      env.formulas = null;
    }
  };
  let batch = [];
  let length = 0;
  let first = true;
  let since = performance.now();
  const post = (done) => {
    // The front matter's title travels with the first batch.
    postMessage(first ? { job, blocks: batch, done, title: env.title ?? null } : { job, blocks: batch, done });
    batch = [];
    length = 0;
    first = false;
    since = performance.now();
  };
  for (const block of documentBlocks(tokens, render, { partsOfCode, renderPuttingOff })) {
    batch.push(block);
    length += block.html.length;
    for (const formula of block.formulas) length += formula.length;
    if (first ? length >= firstBatchLength : performance.now() - since >= batchMilliseconds) post(false);
  }
  post(true);
}
