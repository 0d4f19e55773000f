#pragma once

#include "core/Result.h"

#include <cstddef>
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

// UTF-16 after its byte order mark (FF FE little-endian, FE FF big-endian),
// given without the mark, to UTF-8. An unpaired surrogate and an odd final
// byte each become U+FFFD.
std::string decode_utf16_lossy(std::string_view bytes, bool big_endian);

// How far a document is searched for a NUL byte before it counts as text.
inline constexpr std::size_t binary_sniff_bytes = 64 * 1024;

inline constexpr std::string_view not_a_text_file_message = "This is not a text file: it contains NUL bytes";

// A document's bytes as text. Windows editors save Markdown as UTF-16 with a
// byte order mark, so such a file is decoded as UTF-16; any other file with a
// NUL byte in its first 64 KB is a picture or a program, not text, and is
// refused. Everything else is UTF-8, decoded as decode_utf8_lossy does. The
// leading run of U+FEFF is removed either way.
Result<std::string> decode_text_file(std::string_view bytes);

}
