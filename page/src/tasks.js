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
