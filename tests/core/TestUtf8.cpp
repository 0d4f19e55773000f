#include "core/utf8.h"

#include "fixture_lines.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::vector<std::uint32_t> hex_numbers(const std::string& text)
{
    std::vector<std::uint32_t> numbers;
    if (text == "-")
        return numbers;
    std::istringstream stream(text);
    for (std::uint32_t number; stream >> std::hex >> number;)
        numbers.push_back(number);
    return numbers;
}

std::string bytes_from_hex(const std::string& text)
{
    std::string bytes;
    for (const auto number : hex_numbers(text))
        bytes.push_back(static_cast<char>(number));
    return bytes;
}

std::string utf8_from_code_points(const std::vector<std::uint32_t>& code_points)
{
    std::string text;
    for (const auto point : code_points) {
        if (point < 0x80) {
            text.push_back(static_cast<char>(point));
        } else if (point < 0x800) {
            text.push_back(static_cast<char>(0xC0 | point >> 6));
            text.push_back(static_cast<char>(0x80 | (point & 0x3F)));
        } else if (point < 0x10000) {
            text.push_back(static_cast<char>(0xE0 | point >> 12));
            text.push_back(static_cast<char>(0x80 | (point >> 6 & 0x3F)));
            text.push_back(static_cast<char>(0x80 | (point & 0x3F)));
        } else {
            text.push_back(static_cast<char>(0xF0 | point >> 18));
            text.push_back(static_cast<char>(0x80 | (point >> 12 & 0x3F)));
            text.push_back(static_cast<char>(0x80 | (point >> 6 & 0x3F)));
            text.push_back(static_cast<char>(0x80 | (point & 0x3F)));
        }
    }
    return text;
}

TEST(Utf8, DecodesEveryFixtureCaseWithOneReplacementPerMaximalSubpart)
{
    const auto lines = fixture_lines("utf8-decoding.txt");
    ASSERT_FALSE(lines.empty());
    for (const auto& line : lines) {
        const auto fields = fixture_fields(line);
        ASSERT_EQ(fields.size(), 2u) << line;
        const std::string input = bytes_from_hex(fields[0]);
        const std::string expected = utf8_from_code_points(hex_numbers(fields[1]));
        const std::string decoded = quillmere::decode_utf8_lossy(input);
        EXPECT_EQ(decoded, expected) << "bytes: " << fields[0];
        // What comes out is always well-formed, and well-formed input is
        // exactly what passes through untouched.
        EXPECT_TRUE(quillmere::is_valid_utf8(decoded)) << fields[0];
        EXPECT_EQ(quillmere::is_valid_utf8(input), decoded == input) << fields[0];
    }
}

TEST(Utf8, RemovesOnlyTheLeadingRunOfByteOrderMarks)
{
    const std::string mark = "\xEF\xBB\xBF";
    struct Case {
        std::string text;
        std::string expected;
    };
    const std::vector<Case> cases = {
        { "", "" },
        { mark, "" },
        { mark + "# Title", "# Title" },
        { mark + mark + "# Title", "# Title" },
        { mark + "a" + mark + "b", "a" + mark + "b" },
        { "a" + mark, "a" + mark },
        // Only U+FEFF counts; a replacement character at the start stays.
        { "\xEF\xBF\xBD"
          "a",
            "\xEF\xBF\xBD"
            "a" },
        { "\xEF\xBB", "\xEF\xBB" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(quillmere::strip_leading_byte_order_marks(c.text), c.expected) << c.text;
}

TEST(Utf8, DecodesFilesAsUtf16AfterTheirByteOrderMarkAndRefusesOtherFilesWithNul)
{
    const auto bytes = [](std::initializer_list<int> values) {
        std::string text;
        for (const int value : values)
            text.push_back(static_cast<char>(value));
        return text;
    };
    const std::string replacement = "\xEF\xBF\xBD";
    struct Case {
        std::string input;
        std::string expected; // empty with refused set
        bool refused = false;
    };
    const std::vector<Case> cases = {
        // Little- and big-endian, with a character outside the BMP as a pair.
        { bytes({ 0xFF, 0xFE, '#', 0, ' ', 0, 0xE9, 0, 0x3D, 0xD8, 0x00, 0xDE }), "# \xC3\xA9\xF0\x9F\x98\x80" },
        { bytes({ 0xFE, 0xFF, 0, '#', 0, ' ', 0, 0xE9, 0xD8, 0x3D, 0xDE, 0x00 }), "# \xC3\xA9\xF0\x9F\x98\x80" },
        // Unpaired surrogates, a high one at the very end, and an odd last byte.
        { bytes({ 0xFF, 0xFE, 0x00, 0xDC, 'a', 0, 0x00, 0xD8, 'b', 0 }), replacement + "a" + replacement + "b" },
        { bytes({ 0xFF, 0xFE, 'a', 0, 0x00, 0xD8 }), "a" + replacement },
        { bytes({ 0xFF, 0xFE, 'a', 0, 'b' }), "a" + replacement },
        // Line ends stay; the mark alone is an empty text; a second U+FEFF
        // at the start goes, as it does in UTF-8.
        { bytes({ 0xFF, 0xFE, '\r', 0, '\n', 0 }), "\r\n" },
        { bytes({ 0xFF, 0xFE }), "" },
        { bytes({ 0xFF, 0xFE, 0xFF, 0xFE, 'a', 0 }), "a" },
        // A NUL in the first 64 KB is a picture or a program, not text.
        { bytes({ 0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0 }), "", true },
        { std::string(1, '\0'), "", true },
        { std::string(64 * 1024 - 1, 'a') + '\0', "", true },
        { bytes({ 0xEF, 0xBB, 0xBF, 'a', 0 }), "", true },
        // Past 64 KB a NUL is content; without a mark UTF-16 is not guessed.
        { std::string(64 * 1024, 'a') + '\0', std::string(64 * 1024, 'a') + '\0' },
        { bytes({ 0xFF, 'a' }), replacement + "a" },
    };
    for (const auto& c : cases) {
        const auto decoded = quillmere::decode_text_file(c.input);
        if (c.refused) {
            ASSERT_FALSE(decoded.ok()) << c.input.size();
            EXPECT_EQ(decoded.error(), "This is not a text file: it contains NUL bytes");
        } else {
            ASSERT_TRUE(decoded.ok()) << decoded.error();
            EXPECT_EQ(decoded.value(), c.expected);
            EXPECT_TRUE(quillmere::is_valid_utf8(decoded.value()));
        }
    }
}

}
