// The "x-path" header of write_file, and the percent-encoding the page uses
// to build it (encodeURIComponent, mirrored by percent_encode_component).

#include "fuzz_support.h"

#include "core/percent.h"
#include "core/utf8.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

// An accepted header may hold only bytes 0x20 to 0x7E and tab.
bool is_printable_or_tab(char character)
{
    const auto byte = static_cast<std::uint8_t>(character);
    return (byte >= 0x20 && byte <= 0x7E) || byte == '\t';
}

// Only upper-case hex digits count, so an escape such as "%2f" fails is_component_encoding.
bool is_hex_digit(char character)
{
    return (character >= '0' && character <= '9') || (character >= 'A' && character <= 'F');
}

// The characters that encodeURIComponent leaves unescaped: ASCII letters, digits and -_.!~*'().
bool is_component_safe(char character)
{
    return (character >= 'A' && character <= 'Z') || (character >= 'a' && character <= 'z')
        || (character >= '0' && character <= '9') || std::string_view("-_.!~*'()").find(character) != std::string_view::npos;
}

// What encodeURIComponent may produce: safe characters and complete
// upper-case escapes, nothing else.
bool is_component_encoding(std::string_view text)
{
    for (std::size_t index = 0; index < text.size(); ++index) {
        if (is_component_safe(text[index]))
            continue;
        // Any other character must begin a complete escape of '%' and two hex digits; the size
        // test keeps index + 2 inside the text, so a trailing "%4" is refused.
        if (text[index] != '%' || text.size() - index < 3 || !is_hex_digit(text[index + 1]) || !is_hex_digit(text[index + 2]))
            return false;
        // Skips the two digits; the loop increment then moves past the escape.
        index += 2;
    }
    return true;
}

}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input = fuzz::text_of(data, size);

    // The input as a header value.
    if (const auto decoded = quillmere::decode_x_path(input)) {
        fuzz::check(quillmere::is_valid_utf8(*decoded), "an accepted x-path decodes to valid UTF-8");
        fuzz::check(std::all_of(input.begin(), input.end(), is_printable_or_tab), "an accepted header is printable ASCII");
        // Each three-character escape decodes to one byte, so the result can only shrink.
        fuzz::check(decoded->size() <= input.size(), "decoding never grows the text");
        fuzz::check(*decoded == quillmere::percent_decode_lenient(input), "strict and lenient decoding agree on a good header");
    }

    // The input as the path the page encodes.
    const std::string encoded = quillmere::percent_encode_component(input);
    fuzz::check(is_component_encoding(encoded), "the encoding holds only safe characters and escapes");
    fuzz::check(quillmere::percent_decode_lenient(encoded) == input, "lenient decoding undoes the encoding");
    const auto round_trip = quillmere::decode_x_path(encoded);
    // The encoding keeps any byte, but decode_x_path also refuses text that is not UTF-8, so the
    // round trip succeeds exactly when the input is valid UTF-8.
    if (quillmere::is_valid_utf8(input)) {
        fuzz::check(round_trip.has_value(), "an encoded UTF-8 path is accepted");
        // fuzz::check aborts on failure, so this dereference runs only on an accepted value.
        fuzz::check(*round_trip == input, "an encoded UTF-8 path decodes to itself");
    } else {
        fuzz::check(!round_trip.has_value(), "an encoded non-UTF-8 path is refused");
    }
    return 0;
}
