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

}
