// The parts of the renderer that only some texts need, loaded by the worker
// when a text asks for them: the YAML reader for front matter and the table
// of emoji names. They are handed to the renderer in its environment.

// A name between colons, written as every name of the emoji set is
// (emoji.js reads the names with the same form).
const anyShortcode = /:[a-z0-9_+-]+:/;

// Resolves to { readFrontMatter, emoji }, each null when the text cannot use it.
export async function partsFor(text) {
  // Front matter opens on the first line; any other text needs no reader.
  const reader = text.startsWith('---') ? import('./frontMatterReader.js') : null;
  const table = anyShortcode.test(text) ? import('./emojiTable.js') : null;
  const [readerModule, tableModule] = await Promise.all([reader, table]);
  return { readFrontMatter: readerModule?.readFrontMatter ?? null, emoji: tableModule?.emojiDefinitions ?? null };
}
