#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace quillmere {

// An inclusive byte range that lies inside the file.
struct ByteRange {
    std::uint64_t first;
    std::uint64_t last;

    std::uint64_t length() const { return last - first + 1; }
    bool operator==(const ByteRange&) const = default;
};

struct RangeRequest {
    enum class Outcome {
        // Not a byte-range request we can read, or one we choose to ignore:
        // answer the whole file.
        Ignored,
        // Well-formed, but no range overlaps the file: answer 416.
        Unsatisfiable,
        // `ranges` holds the satisfiable ranges, clipped to the file, in the
        // order asked.
        Satisfiable,
    };

    Outcome outcome = Outcome::Ignored;
    std::vector<ByteRange> ranges;
};

// Reads a Range header ("bytes=0-99, 200-, -50") against a file of `size`
// bytes. Meant for untrusted input: numbers saturate instead of overflowing,
// and requests for more than a few dozen ranges, or for more bytes in all
// than the file holds, are ignored, so a tiny header cannot ask for a huge
// answer. An empty file has no satisfiable range.
RangeRequest parse_range_header(std::string_view header, std::uint64_t size);

}
