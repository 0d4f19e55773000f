// The page's only way to reach the host: commands, platform operations and
// events travel as POST requests to the bridge origin.
//
// The host serves the page from its own custom scheme; a web view that only
// knows HTTP (and the test harness) reaches each scheme through a loopback
// origin named after it instead.
const overHttp = location.protocol === 'http:' || location.protocol === 'https:';
export const bridgeOrigin = overHttp ? 'http://ipc.localhost' : 'ipc://localhost';
export const assetOrigin = overHttp ? 'http://asset.localhost' : 'asset://localhost';

// A failed call rejects with an Error whose message is the host's text.
export class HostError extends Error {}

async function send(name, body, headers) {
  let response;
  try {
    response = await fetch(`${bridgeOrigin}/${encodeURIComponent(name)}`, {
      method: 'POST',
      body,
      headers,
      cache: 'no-store',
    });
  } catch (error) {
    throw new HostError(`the host did not answer ${name}: ${error.message}`);
  }
  const type = response.headers.get('content-type') || '';
  if (!response.ok) {
    let message = await response.text();
    if (type.startsWith('application/json')) {
      try { message = JSON.parse(message); } catch { /* keep the raw text */ }
    }
    throw new HostError(String(message));
  }
  if (type.startsWith('application/octet-stream')) return response.arrayBuffer();
  // A document's text comes as it is, not as one huge JSON string.
  if (type.startsWith('text/plain')) return response.text();
  const text = await response.text();
  return text === '' ? null : JSON.parse(text);
}

// Calls a command or platform operation with an argument object.
export function invoke(name, args = {}) {
  return send(name, JSON.stringify(args), { 'content-type': 'application/json' });
}

// Calls a command with a raw byte body and extra request headers.
export function invokeRaw(name, bytes, headers = {}) {
  return send(name, bytes, { ...headers, 'content-type': 'application/octet-stream' });
}

// Events arrive through one long-polled request that the host answers as soon
// as something has been emitted to a subscription of this page.
const handlers = new Map();
let polling = false;
// Every bridge client polls for its own subscriptions only.
const client = Math.random().toString(36).slice(2);

async function pollEvents() {
  polling = true;
  while (handlers.size > 0) {
    let batch;
    try {
      batch = await invoke('event.next', { client });
    } catch {
      await new Promise((resolve) => setTimeout(resolve, 250));
      continue;
    }
    for (const { event, id, payload } of batch ?? []) {
      const handler = handlers.get(id);
      if (handler) {
        try { handler({ event, id, payload }); } catch (error) { console.error(error); }
      }
    }
  }
  polling = false;
}

// Subscribes to a host event; resolves to a function that unsubscribes.
export async function listen(event, handler) {
  const id = await invoke('event.listen', { event, client });
  handlers.set(id, handler);
  if (!polling) pollEvents();
  return async () => {
    handlers.delete(id);
    await invoke('event.unlisten', { event, id });
  };
}

// Window-shell operations.
// With a document open, the open dialog starts in its folder.
export const openDialog = (filters, defaultPath = null) =>
  invoke('dialog.open', defaultPath === null ? { multiple: false, filters } : { multiple: false, filters, defaultPath });
export const saveDialog = (defaultPath, filters) => invoke('dialog.save', { defaultPath, filters });
export const openUrl = (url) => invoke('opener.open_url', { url });
export const appVersion = () => invoke('app.version');
export const setTitle = (title) => invoke('window.set_title', { title });

// Drag-and-drop notifications of the web view, as host events.
export const dragEvents = Object.freeze({
  enter: 'drag-enter',
  over: 'drag-over',
  drop: 'drag-drop',
  leave: 'drag-leave',
});

// The URL under which the asset origin serves the local file at an absolute path.
export function toAssetUrl(path) {
  return `${assetOrigin}/${encodeURIComponent(path)}`;
}
