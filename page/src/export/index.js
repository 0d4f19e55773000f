// The exporter module, loaded by the page on its first save.
export { toText } from './text.js';
export { toDocx } from './docx.js';
export { writeBytes, savePdf } from './bridge.js';
