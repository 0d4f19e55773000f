#include "core/utf8.h"

#include <cstddef>
#include <cstdint>

namespace quillmere {

namespace {

constexpr std::string_view replacement_character = "\xEF\xBF\xBD";
constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";

struct Sequence {
    std::size_t length; // of the well-formed sequence, or of the maximal ill-formed subpart
    bool well_formed;
};

bool in_range(std::uint8_t byte, std::uint8_t low, std::uint8_t high)
{
    return byte >= low && byte <= high;
}

// Looks at the sequence starting at `start`. The ranges for the second byte
// come from the table of well-formed byte sequences in the Unicode standard;
// they exclude overlong forms, surrogates and code points past U+10FFFF.
Sequence next_sequence(std::string_view bytes, std::size_t start)
{
    const auto lead = static_cast<std::uint8_t>(bytes[start]);
    if (lead < 0x80)
        return { 1, true };

    std::size_t continuation_count = 0;
    std::uint8_t second_low = 0x80;
    std::uint8_t second_high = 0xBF;
    if (in_range(lead, 0xC2, 0xDF)) {
        continuation_count = 1;
    } else if (lead == 0xE0) {
        continuation_count = 2;
        second_low = 0xA0;
    } else if (in_range(lead, 0xE1, 0xEC) || in_range(lead, 0xEE, 0xEF)) {
        continuation_count = 2;
    } else if (lead == 0xED) {
        continuation_count = 2;
        second_high = 0x9F;
    } else if (lead == 0xF0) {
        continuation_count = 3;
        second_low = 0x90;
    } else if (in_range(lead, 0xF1, 0xF3)) {
        continuation_count = 3;
    } else if (lead == 0xF4) {
        continuation_count = 3;
        second_high = 0x8F;
    } else {
        // A stray continuation byte, C0, C1 or F5 to FF: never part of a sequence.
        return { 1, false };
    }

    std::size_t length = 1;
    for (std::size_t index = 1; index <= continuation_count; ++index) {
        if (start + index >= bytes.size())
            return { length, false };
        const auto byte = static_cast<std::uint8_t>(bytes[start + index]);
        const bool fits = index == 1 ? in_range(byte, second_low, second_high) : in_range(byte, 0x80, 0xBF);
        if (!fits)
            return { length, false };
        ++length;
    }
    return { length, true };
}

}

std::string decode_utf8_lossy(std::string_view bytes)
{
    std::string text;
    text.reserve(bytes.size());
    std::size_t position = 0;
    while (position < bytes.size()) {
        const Sequence sequence = next_sequence(bytes, position);
        if (sequence.well_formed)
            text.append(bytes.substr(position, sequence.length));
        else
            text.append(replacement_character);
        position += sequence.length;
    }
    return text;
}

std::string strip_leading_byte_order_marks(std::string text)
{
    std::size_t count = 0;
    while (std::string_view(text).substr(count * byte_order_mark.size()).starts_with(byte_order_mark))
        ++count;
    text.erase(0, count * byte_order_mark.size());
    return text;
}

bool is_valid_utf8(std::string_view bytes)
{
    std::size_t position = 0;
    while (position < bytes.size()) {
        const Sequence sequence = next_sequence(bytes, position);
        if (!sequence.well_formed)
            return false;
        position += sequence.length;
    }
    return true;
}

}
