/*
 * Tests the three percent codecs. decode_x_path is strict and answers nullopt for a broken escape,
 * decoded bytes that are not UTF-8, or a raw control or non-ASCII byte; percent_decode_lenient
 * keeps whatever it cannot decode; percent_encode_component leaves only letters, digits and
 * -_.!~*'() unescaped.
 */
#include "core/percent.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

struct XPathCase {
    std::string value;
    std::optional<std::string> path;
};

TEST(Percent, DecodesTheXPathHeaderStrictly)
{
    // Hex is read in either case, + stays a plus, and a raw space or tab passes although newline,
    // carriage return, NUL and DEL do not.
    const std::vector<XPathCase> cases = {
        { "C%3A%5Cdocs%5Cnotes.txt", "C:\\docs\\notes.txt" },
        { "%2Fhome%2Fann%2Fnotes.txt", "/home/ann/notes.txt" },
        { "%C3%A9.txt", "\xC3\xA9.txt" },
        { "%c3%a9.txt", "\xC3\xA9.txt" },
        { "a+b.txt", "a+b.txt" },
        { "a b\t.txt", "a b\t.txt" },
        { "%25.txt", "%.txt" },
        { "", "" },
        // Incomplete or non-hex escapes.
        { "abc%4", std::nullopt },
        { "abc%", std::nullopt },
        { "%zz", std::nullopt },
        { "%4g", std::nullopt },
        { "%%41", std::nullopt },
        // Decodes to a byte that is not UTF-8 on its own.
        { "%E9", std::nullopt },
        { "%C3", std::nullopt },
        { "%ED%A0%80", std::nullopt },
        // Raw bytes outside printable ASCII, even when they are UTF-8.
        { "\xC3\xA9.txt", std::nullopt },
        { "a\nb", std::nullopt },
        { "a\rb", std::nullopt },
        { std::string("a\0b", 3), std::nullopt },
        { "a\x7F", std::nullopt },
        // An escaped NUL is valid UTF-8 and passes here; the file layer refuses it.
        { "a%00b", std::string("a\0b", 3) },
    };
    for (const auto& c : cases)
        EXPECT_EQ(quillmere::decode_x_path(c.value), c.path) << "value: " << c.value;
}

TEST(Percent, LenientDecodingKeepsMalformedEscapes)
{
    // In %%41 the first % is kept and %41 becomes A; %E9 yields a lone byte, since this decoder
    // does not check UTF-8.
    const std::vector<std::pair<std::string, std::string>> cases = {
        { "/assets/KaTeX_Main-Regular%2Ewoff2", "/assets/KaTeX_Main-Regular.woff2" },
        { "%2Fhome%2Fa%20b%23c.png", "/home/a b#c.png" },
        { "100%", "100%" },
        { "%4", "%4" },
        { "%zz%41", "%zzA" },
        { "%%41", "%A" },
        { "a+b", "a+b" },
        { "%C3%A9", "\xC3\xA9" },
        { "%E9", "\xE9" },
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(quillmere::percent_decode_lenient(text), expected) << text;
}

TEST(Percent, EncodesLikeEncodeUriComponent)
{
    EXPECT_EQ(quillmere::percent_encode_component("AZaz09-_.!~*'()"), "AZaz09-_.!~*'()");
    EXPECT_EQ(quillmere::percent_encode_component("C:\\docs\\a b#1?.png"), "C%3A%5Cdocs%5Ca%20b%231%3F.png");
    EXPECT_EQ(quillmere::percent_encode_component("/home/ann/caf\xC3\xA9 & co%.png"),
        "%2Fhome%2Fann%2Fcaf%C3%A9%20%26%20co%25.png");

    const std::string path = "/tmp/pictures/\xE2\x82\xAC 50% #1+2.png";
    // A path with %, #, + and a space must come back unchanged from either decoder after encoding.
    EXPECT_EQ(quillmere::percent_decode_lenient(quillmere::percent_encode_component(path)), path);
    EXPECT_EQ(quillmere::decode_x_path(quillmere::percent_encode_component(path)), path);
}

}
