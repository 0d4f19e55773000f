// Which links of the document may be handed to the desktop's own handler.

// The address a link hands out, or null when it is not a web or mail
// address. Spaces around it are dropped, as browsers drop them; anything
// else stays exactly as written, so the bar shows what will be opened.
export function externalAddress(href) {
  const address = String(href ?? '').trim();
  if (/^https?:\/\/[^/?#\s]/i.test(address)) return address;
  if (/^mailto:\S/i.test(address)) return address;
  return null;
}
