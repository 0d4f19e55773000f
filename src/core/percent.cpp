/*
 * Turns percent escapes into bytes and bytes into escapes. decode_x_path and
 * percent_decode_lenient both read escapes through escape_at but treat a malformed one
 * differently: the first refuses the whole value and the second keeps the escape as written.
 * percent_encode_component writes an escape for each byte outside the safe set.
 */
#include "core/percent.h"

#include "core/utf8.h"

#include <algorithm>
#include <cstdint>

namespace quillmere {

namespace {

std::optional<std::uint8_t> hex_digit_value(char digit)
{
    if (digit >= '0' && digit <= '9')
        return static_cast<std::uint8_t>(digit - '0');
    if (digit >= 'A' && digit <= 'F')
        return static_cast<std::uint8_t>(digit - 'A' + 10);
    if (digit >= 'a' && digit <= 'f')
        return static_cast<std::uint8_t>(digit - 'a' + 10);
    return std::nullopt;
}

// The byte that "%" + text[index + 1] + text[index + 2] stands for, if that escape is complete.
std::optional<char> escape_at(std::string_view text, std::size_t index)
{
    // Rejects an escape cut off by the end of the text, such as "%4" as the last two characters;
    // index always points at a '%' inside the text, so the subtraction cannot wrap.
    if (text.size() - index < 3)
        return std::nullopt;
    const auto high = hex_digit_value(text[index + 1]);
    const auto low = hex_digit_value(text[index + 2]);
    if (!high || !low)
        return std::nullopt;
    // The high digit times sixteen plus the low digit: "%2F" gives 2 × 16 + 15 = 0x2F.
    return static_cast<char>(*high << 4 | *low);
}

bool is_header_character(char character)
{
    const auto byte = static_cast<std::uint8_t>(character);
    return (byte >= 0x20 && byte <= 0x7E) || byte == 0x09;
}

bool is_component_safe(char character)
{
    if ((character >= 'A' && character <= 'Z') || (character >= 'a' && character <= 'z')
        || (character >= '0' && character <= '9'))
        return true;
    constexpr std::string_view marks = "-_.!~*'()";
    return marks.find(character) != std::string_view::npos;
}

}

std::optional<std::string> decode_x_path(std::string_view header_value)
{
    // The raw value is checked before decoding, so a byte above 0x7E or a control character other
    // than tab fails outright; non-ASCII must arrive escaped.
    if (!std::all_of(header_value.begin(), header_value.end(), is_header_character))
        return std::nullopt;

    std::string decoded;
    decoded.reserve(header_value.size());
    for (std::size_t index = 0; index < header_value.size(); ++index) {
        if (header_value[index] != '%') {
            decoded.push_back(header_value[index]);
            continue;
        }
        const auto byte = escape_at(header_value, index);
        if (!byte)
            return std::nullopt;
        decoded.push_back(*byte);
        index += 2;
    }

    // Escapes can produce any byte, so UTF-8 is checked on the decoded result: "%C3%A9" passes, a
    // lone "%C3" does not.
    if (!is_valid_utf8(decoded))
        return std::nullopt;
    return decoded;
}

std::string percent_decode_lenient(std::string_view text)
{
    std::string decoded;
    decoded.reserve(text.size());
    for (std::size_t index = 0; index < text.size(); ++index) {
        // A '%' without a valid escape falls through and is copied as is, and the scan resumes at
        // the next character: "%%41" becomes "%A".
        if (text[index] == '%') {
            if (const auto byte = escape_at(text, index)) {
                decoded.push_back(*byte);
                index += 2;
                continue;
            }
        }
        decoded.push_back(text[index]);
    }
    return decoded;
}

std::string percent_encode_component(std::string_view text)
{
    constexpr std::string_view hex_digits = "0123456789ABCDEF";
    std::string encoded;
    encoded.reserve(text.size());
    for (const char character : text) {
        if (is_component_safe(character)) {
            encoded.push_back(character);
            continue;
        }
        // Each unsafe byte becomes three characters, its high nibble and then its low nibble as
        // upper-case hex: a space gives "%20".
        const auto byte = static_cast<std::uint8_t>(character);
        encoded.push_back('%');
        encoded.push_back(hex_digits[byte >> 4]);
        encoded.push_back(hex_digits[byte & 0x0F]);
    }
    return encoded;
}

}
