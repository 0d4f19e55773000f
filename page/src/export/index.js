// The exporter module, loaded by the page on its first save.
export { toText } from './text.js';
export { toDocx } from './docx.js';
export { writeBytes, savePdf, pdfPage } from './bridge.js';
export { fitTablesToPages } from './printTables.js';
