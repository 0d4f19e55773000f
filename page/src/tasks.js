// Hands the page's thread back to the browser between pieces of long work,
// so that input, painting and the bridge get their turn. A message to itself
// comes back as a fresh task without a timer's minimum delay.
const channel = new MessageChannel();
const waiting = [];
channel.port1.onmessage = () => waiting.shift()?.();

export function nextTask() {
  return new Promise((resume) => {
    waiting.push(resume);
    channel.port2.postMessage(null);
  });
}

// Resolves after the page has had a chance to paint: at the next animation
// frame, then a fresh task. A window that shows nothing gets no frames, so a
// timer stands in after a while.
export function nextFrame() {
  return new Promise((resume) => {
    let done = false;
    const go = () => {
      if (done) return;
      done = true;
      nextTask().then(resume);
    };
    requestAnimationFrame(go);
    setTimeout(go, 100);
  });
}
