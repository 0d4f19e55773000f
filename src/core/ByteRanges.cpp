/*
 * Parses an HTTP Range header against a file size. parse_range_header trims the header, requires
 * the "bytes" unit and splits the set on commas; parse_spec reads each element with parse_number
 * and clips it to the file. A malformed element, more than max_ranges elements, or a total past
 * the file size leaves the request Ignored; otherwise the outcome depends on whether any
 * satisfiable range was kept.
 */
#include "core/ByteRanges.h"

#include <algorithm>
#include <limits>
#include <optional>

namespace quillmere {

namespace {

constexpr std::size_t max_ranges = 64;
constexpr std::uint64_t saturated = std::numeric_limits<std::uint64_t>::max();

// Only space and tab count as white space around the unit and list elements.
bool is_optional_white_space(char character)
{
    return character == ' ' || character == '\t';
}

std::string_view trim(std::string_view text)
{
    while (!text.empty() && is_optional_white_space(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && is_optional_white_space(text.back()))
        text.remove_suffix(1);
    return text;
}

bool equal_ignoring_case(std::string_view text, std::string_view lower_case)
{
    if (text.size() != lower_case.size())
        return false;
    for (std::size_t index = 0; index < text.size(); ++index) {
        char character = text[index];
        if (character >= 'A' && character <= 'Z')
            character = static_cast<char>(character - 'A' + 'a');
        if (character != lower_case[index])
            return false;
    }
    return true;
}

// One or more decimal digits; a value past 2^64 - 1 saturates, which still
// orders correctly against any real file size.
std::optional<std::uint64_t> parse_number(std::string_view digits)
{
    if (digits.empty())
        return std::nullopt;
    std::uint64_t value = 0;
    for (const char digit : digits) {
        if (digit < '0' || digit > '9')
            return std::nullopt;
        const auto amount = static_cast<std::uint64_t>(digit - '0');
        // value * 10 + amount fits exactly when value <= (max - amount) / 10; once saturated, the
        // value stays saturated for every later digit.
        value = value > (saturated - amount) / 10 ? saturated : value * 10 + amount;
    }
    return value;
}

struct Spec {
    bool satisfiable;
    ByteRange range;
};

// One range-spec: "first-last", "first-" or "-suffix". nullopt when malformed.
std::optional<Spec> parse_spec(std::string_view text, std::uint64_t size)
{
    const auto dash = text.find('-');
    if (dash == std::string_view::npos)
        return std::nullopt;
    const auto first_text = text.substr(0, dash);
    const auto last_text = text.substr(dash + 1);

    if (first_text.empty()) {
        const auto suffix = parse_number(last_text);
        if (!suffix)
            return std::nullopt;
        // "-0", or any suffix against an empty file, is well-formed but has no byte to serve.
        if (*suffix == 0 || size == 0)
            return Spec { false, {} };
        // Example with size 100: "-50" gives 50..99, and "-500" is clipped to 0..99.
        const std::uint64_t length = std::min(*suffix, size);
        return Spec { true, { size - length, size - 1 } };
    }

    const auto first = parse_number(first_text);
    if (!first)
        return std::nullopt;
    // An open end such as "90-" starts at saturated and is clipped to the last byte below.
    std::uint64_t last = saturated;
    if (!last_text.empty()) {
        const auto parsed_last = parse_number(last_text);
        // "5-3" is malformed rather than unsatisfiable, so the whole header is ignored.
        if (!parsed_last || *parsed_last < *first)
            return std::nullopt;
        last = *parsed_last;
    }
    // Example with size 100: "100-" is unsatisfiable, while "90-200" gives 90..99.
    if (*first >= size)
        return Spec { false, {} };
    return Spec { true, { *first, std::min(last, size - 1) } };
}

}

RangeRequest parse_range_header(std::string_view header, std::uint64_t size)
{
    RangeRequest request;
    header = trim(header);
    const auto equals = header.find('=');
    if (equals == std::string_view::npos || !equal_ignoring_case(trim(header.substr(0, equals)), "bytes"))
        return request;

    std::vector<ByteRange> ranges;
    std::size_t spec_count = 0;
    std::uint64_t total = 0;
    auto set = header.substr(equals + 1);
    for (;;) {
        const auto comma = set.find(',');
        const auto element = trim(set.substr(0, comma));
        // A list may hold empty elements ("0-1,,2-3"); they are skipped.
        if (!element.empty()) {
            // Unsatisfiable elements count too, so 65 elements of any kind make the request
            // Ignored.
            if (++spec_count > max_ranges)
                return request;
            const auto spec = parse_spec(element, size);
            if (!spec)
                return request;
            if (spec->satisfiable) {
                total += spec->range.length();
                // Overlapping or repeated ranges can ask for many times the file.
                if (total > size)
                    return request;
                ranges.push_back(spec->range);
            }
        }
        if (comma == std::string_view::npos)
            break;
        set.remove_prefix(comma + 1);
    }

    // "bytes=" or "bytes=,," holds no element, and the request is ignored rather than answered
    // 416.
    if (spec_count == 0)
        return request;
    // Example with size 100: "bytes=200-, 0-9" is Satisfiable with the single range 0..9, while
    // "bytes=200-" is Unsatisfiable.
    request.outcome = ranges.empty() ? RangeRequest::Outcome::Unsatisfiable : RangeRequest::Outcome::Satisfiable;
    request.ranges = std::move(ranges);
    return request;
}

}
