/*
 * Tests for WindowGeometry. They check that to_json output parses back to the same values. parse
 * must refuse damaged, wrongly typed, fractional, negative, too small or too large sizes and
 * trailing text. maximized is set only by a literal JSON true. The arguments 480 and 320 act as
 * minimum width and height, since 100 and 319 are refused.
 */
#include "core/WindowGeometry.h"

#include <gtest/gtest.h>

#include <initializer_list>

namespace {

using quillmere::WindowGeometry;

TEST(WindowGeometry, ReadsWhatItWrites)
{
    // Covers the minimum size itself and largest_side on both axes, so both bounds are inclusive.
    for (const auto& saved : { WindowGeometry { 1000, 800, false }, WindowGeometry { 480, 320, true },
             WindowGeometry { WindowGeometry::largest_side, WindowGeometry::largest_side, false } }) {
        auto read = WindowGeometry::parse(saved.to_json(), 480, 320);
        ASSERT_TRUE(read) << saved.to_json();
        EXPECT_EQ(read->width, saved.width);
        EXPECT_EQ(read->height, saved.height);
        EXPECT_EQ(read->maximized, saved.maximized);
    }
}

TEST(WindowGeometry, RefusesDamagedOrAbsurdFiles)
{
    // The twenty-digit width exceeds 64-bit integers and must be refused, not wrapped or clamped.
    for (const auto* text : { "", "{", "[]", "null", "{\"width\":900}", "{\"width\":\"900\",\"height\":700}",
             "{\"width\":900.5,\"height\":700}", "{\"width\":100,\"height\":700}", "{\"width\":900,\"height\":319}",
             "{\"width\":-900,\"height\":700}", "{\"width\":900,\"height\":16385}",
             "{\"width\":99999999999999999999,\"height\":700}", "{\"width\":900,\"height\":700}garbage" })
        EXPECT_FALSE(WindowGeometry::parse(text, 480, 320)) << text;
}

TEST(WindowGeometry, MaximisedOnlyWhenSaidSo)
{
    struct Case {
        const char* text;
        bool maximized;
    };
    // A missing key reads as false; 1 and "yes" are not taken as true.
    for (const auto& c : std::initializer_list<Case> {
             { "{\"width\":900,\"height\":700}", false },
             { "{\"width\":900,\"height\":700,\"maximized\":true}", true },
             { "{\"width\":900,\"height\":700,\"maximized\":1}", false },
             { "{\"width\":900,\"height\":700,\"maximized\":\"yes\"}", false },
         }) {
        auto read = WindowGeometry::parse(c.text, 480, 320);
        ASSERT_TRUE(read) << c.text;
        EXPECT_EQ(read->maximized, c.maximized) << c.text;
    }
}

}
