// The main thread's side of the render engine: hands a document to the
// worker and receives its blocks. One job at a time; a job that is dropped
// while the worker is still on it ends the worker, which stops its work at
// once, and the next job starts a fresh one.

let worker = null;
let runningJob = 0;
let lastJob = 0;
let cancelRunning = () => {};

function startWorker() {
  return new Worker(new URL('./renderWorker.js', import.meta.url), { type: 'module' });
}

function stopWorker() {
  worker?.terminate();
  worker = null;
  runningJob = 0;
}

// Starts the worker ahead of the first document, so that loading and
// compiling its script overlaps the page's start-up and the first read.
export function prepareRenderer() {
  worker ??= startWorker();
}

// Starts rendering text, dropping any job before it. Returns { next, cancel }:
// next() resolves to the next message { blocks, done } in order, or to
// { cancelled: true } once the job is dropped, or rejects with the
// renderer's failure; cancel() drops the job.
export function renderInWorker(text) {
  cancelRunning();
  const job = ++lastJob;
  worker ??= startWorker();
  runningJob = job;
  const own = worker;
  const queue = [];
  let wake = null;
  const deliver = (message) => {
    queue.push(message);
    wake?.();
    wake = null;
  };
  own.onmessage = ({ data }) => {
    if (data.job !== job) return;
    if (data.done || data.error !== undefined) runningJob = 0;
    deliver(data);
  };
  // A worker that cannot start or dies is of no use to later jobs either.
  own.onerror = (event) => {
    event.preventDefault?.();
    if (worker === own) stopWorker();
    deliver({ job, error: event.message || 'The renderer stopped unexpectedly' });
  };
  own.postMessage({ job, text });

  function cancel() {
    if (runningJob === job && worker === own) stopWorker();
    deliver({ job, cancelled: true });
  }
  cancelRunning = cancel;

  return {
    async next() {
      while (queue.length === 0) await new Promise((resolve) => { wake = resolve; });
      const message = queue.shift();
      if (message.error !== undefined) throw new Error(message.error);
      return message;
    },
    cancel,
  };
}
