// The exporter's requests to the host: write bytes to a file, print the page
// to a PDF file, and the size of the area a PDF page prints into.
import { invokeRaw, invoke, listen } from '../host.js';

export async function writeBytes(path, bytes) {
  await invokeRaw('write_file', bytes, { 'x-path': encodeURIComponent(path) });
}

// { width, height } in CSS pixels of the print layout.
export const pdfPage = () => invoke('pdf_page');

// The host reports the end of a print job with one "pdf-done" event; events
// for other paths belong to other jobs and pass by.
export async function savePdf(path) {
  let finish;
  const done = new Promise((resolve, reject) => {
    finish = { resolve, reject };
  });
  const unlisten = await listen('pdf-done', ({ payload }) => {
    if (payload?.path !== path) return;
    if (payload.ok) finish.resolve();
    else finish.reject(new Error(payload.error || 'PDF export failed'));
  });
  try {
    await invoke('export_pdf', { path });
    await done;
  } finally {
    try {
      await unlisten();
    } catch {
      // The handler is gone already; a host that cannot drop the
      // subscription only keeps an idle entry.
    }
  }
}
