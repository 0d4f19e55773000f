/*
 * Tests parse_range_header, which turns a Range header and a resource size into one of three
 * outcomes and, when satisfiable, a list of inclusive byte ranges. The cases come from a fixture
 * file with three fields per line: header, size and expected description. describe renders a
 * result in that description form so the two compare as strings.
 */
#include "core/ByteRanges.h"

#include "fixture_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using quillmere::RangeRequest;

// Gives "ignore", "unsatisfiable", or first-last pairs joined by commas; ranges 0–4 and 10–10 give
// "0-4,10-10".
std::string describe(const RangeRequest& request)
{
    switch (request.outcome) {
    case RangeRequest::Outcome::Ignored:
        return "ignore";
    case RangeRequest::Outcome::Unsatisfiable:
        return "unsatisfiable";
    case RangeRequest::Outcome::Satisfiable:
        break;
    }
    std::string ranges;
    for (const auto& range : request.ranges) {
        if (!ranges.empty())
            ranges += ",";
        ranges += std::to_string(range.first) + "-" + std::to_string(range.last);
    }
    return ranges;
}

TEST(ByteRanges, ReadsEveryFixtureHeader)
{
    const auto lines = fixture_lines("range-headers.txt");
    ASSERT_FALSE(lines.empty());
    for (const auto& line : lines) {
        const auto fields = fixture_fields(line);
        ASSERT_EQ(fields.size(), 3u) << line;
        // stoull throws on a malformed size field, which fails the test rather than skipping the
        // line.
        const auto request = quillmere::parse_range_header(fields[0], std::stoull(fields[1]));
        EXPECT_EQ(describe(request), fields[2]) << "header: [" << fields[0] << "] size " << fields[1];
    }
}

TEST(ByteRanges, SixtyFourRangesAreStillServed)
{
    // Builds "bytes=0-0,2-2,…,126-126": 64 one-byte ranges, each apart from its neighbours and all
    // inside the 1000-byte size, so all 64 must come back.
    std::string header = "bytes=";
    for (int index = 0; index < 64; ++index) {
        const std::string position = std::to_string(index * 2);
        header.append(index ? "," : "").append(position).append("-").append(position);
    }
    const auto request = quillmere::parse_range_header(header, 1000);
    ASSERT_EQ(request.outcome, RangeRequest::Outcome::Satisfiable);
    EXPECT_EQ(request.ranges.size(), 64u);
}

}
