// Decoding of file contents: decode_utf8_lossy, the removal of leading byte
// order marks, and decode_text_file, which read_markdown uses (UTF-16 after
// its mark, files with NUL refused, UTF-8 otherwise).

#include "fuzz_support.h"

#include "core/utf8.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace {

constexpr std::string_view replacement_character = "\xEF\xBF\xBD";
constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";

// An oracle written from the code point side rather than from the byte
// table the library uses: decode each sequence, then refuse overlong forms,
// surrogates and anything past U+10FFFF.
bool reference_is_valid_utf8(std::string_view bytes)
{
    // Walks one sequence at a time: the lead byte fixes the length, the payload bits it carries
    // and the smallest code point that length may encode, so a longer form of a small value counts
    // as overlong; a two-byte sequence that decodes to 0x41 is below 0x80 and is refused.
    std::size_t index = 0;
    while (index < bytes.size()) {
        const auto lead = static_cast<std::uint8_t>(bytes[index]);
        std::size_t length = 0;
        std::uint32_t code_point = 0;
        std::uint32_t smallest = 0;
        // Bytes below 0x80 stand alone and need no further checks.
        if (lead < 0x80) {
            ++index;
            continue;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2;
            code_point = lead & 0x1F;
            smallest = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
            code_point = lead & 0x0F;
            smallest = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4;
            code_point = lead & 0x07;
            smallest = 0x10000;
        } else {
            return false;
        }
        // A sequence cut off by the end of input is invalid; index is always below size here, so
        // the subtraction cannot wrap.
        if (bytes.size() - index < length)
            return false;
        for (std::size_t offset = 1; offset < length; ++offset) {
            const auto byte = static_cast<std::uint8_t>(bytes[index + offset]);
            if ((byte & 0xC0) != 0x80)
                return false;
            // Each continuation byte adds six more bits below those already read.
            code_point = code_point << 6 | (byte & 0x3F);
        }
        // Example: the lead 0xF4 followed by 0x90 0x80 0x80 builds 4, then 0x110, then 0x4400,
        // then 0x110000, which is past 0x10FFFF and is refused.
        if (code_point < smallest || code_point > 0x10FFFF || (code_point >= 0xD800 && code_point <= 0xDFFF))
            return false;
        index += length;
    }
    return true;
}

// Counts matches that do not overlap, resuming the search after each one.
std::size_t count_of(std::string_view text, std::string_view needle)
{
    std::size_t count = 0;
    for (auto found = text.find(needle); found != std::string_view::npos; found = text.find(needle, found + needle.size()))
        ++count;
    return count;
}

}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input = fuzz::text_of(data, size);
    const bool valid = quillmere::is_valid_utf8(input);
    fuzz::check(valid == reference_is_valid_utf8(input), "is_valid_utf8 agrees with the code point oracle");

    const std::string decoded = quillmere::decode_utf8_lossy(input);
    fuzz::check(quillmere::is_valid_utf8(decoded), "decoded text is valid UTF-8");
    // Valid bytes pass through unchanged and each bad byte becomes at most one three-byte
    // replacement_character, so the output is at most three times the input.
    fuzz::check(decoded.size() <= 3 * input.size(), "each input byte yields at most one U+FFFD");
    fuzz::check(quillmere::decode_utf8_lossy(decoded) == decoded, "decoding is idempotent");
    if (valid)
        fuzz::check(decoded == input, "valid input comes back unchanged");
    else
        fuzz::check(count_of(decoded, replacement_character) > count_of(input, replacement_character),
            "invalid input gains a U+FFFD");

    // Stripping runs on the decoded text, which is what decode_text_file must equal for input
    // without a UTF-16 mark.
    const std::string stripped = quillmere::strip_leading_byte_order_marks(decoded);
    fuzz::check(!std::string_view(stripped).starts_with(byte_order_mark), "no byte order mark is left at the start");
    // Together with the next checks, this proves that only whole marks were cut, and only from the
    // front: the result is a suffix, the cut is a multiple of the mark length, and each cut chunk
    // is a mark.
    fuzz::check(std::string_view(decoded).ends_with(stripped), "only a prefix is removed");
    const std::size_t removed = decoded.size() - stripped.size();
    fuzz::check(removed % byte_order_mark.size() == 0, "whole byte order marks are removed");
    for (std::size_t offset = 0; offset < removed; offset += byte_order_mark.size())
        fuzz::check(decoded.compare(offset, byte_order_mark.size(), byte_order_mark) == 0, "only byte order marks are removed");
    fuzz::check(quillmere::is_valid_utf8(stripped), "stripped text is valid UTF-8");

    const auto text = quillmere::decode_text_file(input);
    // Either byte order of the two-byte mark selects UTF-16.
    const bool utf16 = input.starts_with("\xFF\xFE") || input.starts_with("\xFE\xFF");
    // Only the first binary_sniff_bytes bytes are searched, so a NUL past them leaves the file
    // accepted as text.
    const bool has_nul = input.substr(0, quillmere::binary_sniff_bytes).find('\0') != std::string_view::npos;
    fuzz::check(text.ok() == (utf16 || !has_nul), "only a file with NUL and no UTF-16 mark is refused");
    if (text.ok()) {
        fuzz::check(quillmere::is_valid_utf8(text.value()), "a text file decodes to valid UTF-8");
        fuzz::check(!std::string_view(text.value()).starts_with(byte_order_mark), "no byte order mark starts the text");
        if (!utf16)
            fuzz::check(text.value() == stripped, "a file without a UTF-16 mark is read as UTF-8");
        else
            fuzz::check(text.value().size() <= (input.size() - 2) / 2 * 3 + 3, "each UTF-16 unit gives at most three bytes");
    }
    return 0;
}
