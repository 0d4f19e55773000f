// Emoji shortcodes (":tada:") become their characters by markdown-it-emoji's
// own rule and its full set of names, without its ":)"-style shortcuts. The
// plugin looks for all of its 1900 names with one pattern of as many
// alternatives, which WebKit is slow to build and to run over every text, so
// each document gets that rule made for only the names it writes. The table
// of names (emojiTable.js) is loaded by the worker only for a text that
// holds a shortcode, and handed over as env.emoji.
import normalizeOptions from 'markdown-it-emoji/lib/normalize_opts.mjs';
import createRule from 'markdown-it-emoji/lib/replace.mjs';
import renderEmoji from 'markdown-it-emoji/lib/render.mjs';

// Every name of the set is written with these characters. A shortcode's
// closing colon may open the next one (":a:b:"), so it is not consumed.
// workerParts.js looks for the same form.
const nameBetweenColons = /:([a-z0-9_+-]+)(?=:)/g;

// The names of the set that text writes between colons, each once.
function namesIn(text, definitions) {
  const names = new Set();
  for (const [, name] of text.matchAll(nameBetweenColons)) {
    if (Object.hasOwn(definitions, name)) names.add(name);
  }
  return [...names];
}

export function emojiPlugin(md) {
  md.renderer.rules.emoji = renderEmoji;
  // The rule made for the last document's names, kept for the next one.
  let made = { key: null, rule: null };
  // Where the plugin puts its rule.
  md.core.ruler.after('linkify', 'emoji', (state) => {
    const definitions = state.env.emoji;
    if (!definitions) return;
    const names = namesIn(state.src, definitions);
    if (names.length === 0) return;
    const key = names.join(' ');
    if (made.key !== key) {
      const { defs, shortcuts, scanRE, replaceRE } = normalizeOptions({ defs: definitions, shortcuts: {}, enabled: names });
      made = { key, rule: createRule(md, defs, shortcuts, scanRE, replaceRE) };
    }
    made.rule(state);
  });
}
