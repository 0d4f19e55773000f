// The document that a piece of HTML after the first starts in: the sanitizer
// parses every piece as a document of its own, and this start tag puts that
// piece in the body, where the whole document's later blocks are. A module of
// its own: the page script needs the tag but not the HTML parser that the
// worker balances blocks with.
export const bodyStart = '<body>';
