// The full set of emoji names and their characters, a module of its own that
// the render worker loads only for a text that holds a shortcode.
export { default as emojiDefinitions } from 'markdown-it-emoji/lib/data/full.mjs';
