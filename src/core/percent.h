#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quillmere {

// Decodes the "x-path" header of write_file. The value must be printable
// ASCII (or tabs), every "%" must start a complete two-digit hex escape, and
// the decoded bytes must be UTF-8. "+" stays "+". Any breach gives nullopt,
// which the caller reports as "missing or invalid path".
std::optional<std::string> decode_x_path(std::string_view header_value);

// Decodes a URL path. Valid %XX escapes become bytes; a malformed escape is
// kept as it stands, because a request path is never rejected for it.
std::string percent_decode_lenient(std::string_view text);

// Percent-encodes UTF-8 text the way encodeURIComponent does: everything but
// A-Z a-z 0-9 - _ . ! ~ * ' ( ) becomes %XX (upper-case hex).
std::string percent_encode_component(std::string_view text);

}
