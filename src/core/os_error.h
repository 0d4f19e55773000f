#pragma once

#include <string>
#include <string_view>

namespace quillmere {

// The text of a failed file operation: the system's message for the error
// number, then " (os error N)".
std::string os_error_text(int error_number);

// A write that the system stopped accepting without naming an error.
inline constexpr std::string_view write_whole_buffer_error = "failed to write whole buffer";

}
