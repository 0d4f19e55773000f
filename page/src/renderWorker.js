// The render engine's worker. Its own script is small, so that it takes the
// first text at once: the renderer (renderJob.js) and the parts that the text
// needs (workerParts.js) then load side by side.
import { partsFor } from './workerParts.js';

const renderer = import('./renderJob.js');
// One job after another, in the order they came.
let queue = Promise.resolve();

function messageOf(error) {
  return error instanceof Error ? error.message : String(error);
}

self.addEventListener('message', ({ data }) => {
  const { job, text } = data;
  const parts = partsFor(text);
  queue = queue.then(async () => {
    try {
      const { renderJob } = await renderer;
      renderJob(job, text, await parts);
    } catch (error) {
      postMessage({ job, error: messageOf(error) });
    }
  });
});
