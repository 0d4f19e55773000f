#include "core/os_error.h"

#include <array>
#include <cstring>

namespace quillmere {

namespace {

// strerror_r comes in two shapes: the XSI one returns a status and fills the
// buffer, the GNU one returns the message (which may not be the buffer).
// Overloading on the return type picks whichever the C library declares.
[[maybe_unused]] const char* message_from(int status, const char* buffer)
{
    return status == 0 ? buffer : nullptr;
}

[[maybe_unused]] const char* message_from(const char* message, const char*)
{
    return message;
}

std::string trim_trailing_white_space(std::string text)
{
    const auto end = text.find_last_not_of(" \t\n\v\f\r");
    text.erase(end == std::string::npos ? 0 : end + 1);
    return text;
}

}

std::string os_error_text(int error_number)
{
    std::array<char, 256> buffer {};
    const char* message = message_from(strerror_r(error_number, buffer.data(), buffer.size()), buffer.data());
    std::string text = message ? message : "Unknown error " + std::to_string(error_number);
    return trim_trailing_white_space(std::move(text)) + " (os error " + std::to_string(error_number) + ")";
}

}
