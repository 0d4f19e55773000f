/*
 * Decodes document bytes to UTF-8 text. next_sequence classifies the bytes at one position as a
 * well-formed UTF-8 sequence or as the maximal ill-formed part of one. decode_utf8_lossy copies
 * the first kind and substitutes the second, while is_valid_utf8 runs the same scan but stops at
 * the first ill-formed part. decode_utf16_lossy builds code points from 16-bit units and writes
 * them with append_utf8, and decode_text_file chooses between the decoders before stripping
 * leading byte order marks.
 */
#include "core/utf8.h"

#include <cstddef>
#include <cstdint>

namespace quillmere {

namespace {

constexpr std::string_view replacement_character = "\xEF\xBF\xBD";
constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";

// The result of next_sequence; callers advance by length whether or not it is well formed, so each
// byte is consumed once.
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
    // Each lead range sets how many continuation bytes follow and, for E0, ED, F0 and F4, narrows
    // the allowed second byte; every later continuation byte must be 80 to BF.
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
        // Running out of input or meeting a byte that does not fit ends the sequence, and length
        // counts only the bytes that fitted. For E0 80 this gives length 1 for E0, since 80 is
        // below A0, and 80 is then scanned alone as a stray continuation, so there are two
        // substitutions. A truncated E2 82 at the end gives length 2 and one substitution.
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
    // Counts whole marks back to back from the start: with two marks before "a", count reaches 2
    // and six bytes are erased.
    while (std::string_view(text).substr(count * byte_order_mark.size()).starts_with(byte_order_mark))
        ++count;
    text.erase(0, count * byte_order_mark.size());
    return text;
}

namespace {

void append_utf8(std::string& text, std::uint32_t code_point)
{
    // Standard UTF-8 layout by code point size: U+00E9 gives C3 A9. Callers here pass at most
    // 0x10FFFF and never a lone surrogate.
    if (code_point < 0x80) {
        text.push_back(static_cast<char>(code_point));
    } else if (code_point < 0x800) {
        text.push_back(static_cast<char>(0xC0 | code_point >> 6));
        text.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
    } else if (code_point < 0x10000) {
        text.push_back(static_cast<char>(0xE0 | code_point >> 12));
        text.push_back(static_cast<char>(0x80 | (code_point >> 6 & 0x3F)));
        text.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
    } else {
        text.push_back(static_cast<char>(0xF0 | code_point >> 18));
        text.push_back(static_cast<char>(0x80 | (code_point >> 12 & 0x3F)));
        text.push_back(static_cast<char>(0x80 | (code_point >> 6 & 0x3F)));
        text.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
    }
}

bool is_high_surrogate(std::uint32_t unit)
{
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool is_low_surrogate(std::uint32_t unit)
{
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

}

std::string decode_utf16_lossy(std::string_view bytes, bool big_endian)
{
    const std::size_t unit_count = bytes.size() / 2;
    const auto unit_at = [&](std::size_t index) -> std::uint32_t {
        const auto first = static_cast<std::uint8_t>(bytes[2 * index]);
        const auto second = static_cast<std::uint8_t>(bytes[2 * index + 1]);
        return big_endian ? (first << 8 | second) : (second << 8 | first);
    };

    std::string text;
    text.reserve(bytes.size() + bytes.size() / 2);
    for (std::size_t index = 0; index < unit_count; ++index) {
        const std::uint32_t unit = unit_at(index);
        // A high surrogate followed by a low one combines into one code point: D83D DE00 gives
        // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        if (is_high_surrogate(unit) && index + 1 < unit_count && is_low_surrogate(unit_at(index + 1))) {
            append_utf8(text, 0x10000 + ((unit - 0xD800) << 10) + (unit_at(index + 1) - 0xDC00));
            ++index;
        } else if (is_high_surrogate(unit) || is_low_surrogate(unit)) {
            text.append(replacement_character);
        } else {
            append_utf8(text, unit);
        }
    }
    if (bytes.size() % 2 != 0)
        text.append(replacement_character);
    return text;
}

Result<std::string> decode_text_file(std::string_view bytes)
{
    // The UTF-16 marks are checked before the NUL search because UTF-16 text that is mostly ASCII
    // has a NUL in nearly every other byte and would otherwise be refused.
    if (bytes.starts_with("\xFF\xFE"))
        return Result<std::string>::success(strip_leading_byte_order_marks(decode_utf16_lossy(bytes.substr(2), false)));
    if (bytes.starts_with("\xFE\xFF"))
        return Result<std::string>::success(strip_leading_byte_order_marks(decode_utf16_lossy(bytes.substr(2), true)));
    // substr clamps to the input size, so a file shorter than the sniff window is searched whole.
    if (bytes.substr(0, binary_sniff_bytes).find('\0') != std::string_view::npos)
        return Result<std::string>::failure(std::string(not_a_text_file_message));
    return Result<std::string>::success(strip_leading_byte_order_marks(decode_utf8_lossy(bytes)));
}

bool is_valid_utf8(std::string_view bytes)
{
    std::size_t position = 0;
    while (position < bytes.size()) {
        // This uses the same scanner as the lossy decoder, so bytes accepted here pass through
        // decode_utf8_lossy unchanged.
        const Sequence sequence = next_sequence(bytes, position);
        if (!sequence.well_formed)
            return false;
        position += sequence.length;
    }
    return true;
}

}
