#pragma once

#include <string>
#include <string_view>

namespace quillmere {

// Decodes bytes as UTF-8 and never fails: each maximal ill-formed subpart
// becomes one U+FFFD, which is the substitution practice Unicode recommends
// (and the one browsers use), so the page sees the same text a browser would.
std::string decode_utf8_lossy(std::string_view bytes);

// Removes the run of U+FEFF at the very start of the text. A U+FEFF further
// on is content and stays.
std::string strip_leading_byte_order_marks(std::string text);

bool is_valid_utf8(std::string_view bytes);

}
