// The scope of addresses the page may open: glob_match, and
// Permissions::check_open_url built on it. Run with a -timeout, so that a
// match that backtracks exponentially on a long pattern shows as a hang.
//
// Input: the first line is the pattern (and, without its "*", the website
// origin), the rest is the text (and the address).

#include "fuzz_support.h"

#include "core/Permissions.h"
#include "core/glob.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Dynamic programming over prefixes: matches[t] says whether the pattern
// read so far matches the first t characters of the text.
bool reference_glob_match(std::string_view pattern, std::string_view text)
{
    std::vector<bool> matches(text.size() + 1, false);
    matches[0] = true;
    for (const char symbol : pattern) {
        std::vector<bool> next(text.size() + 1, false);
        if (symbol == '*') {
            bool reachable = false;
            for (std::size_t t = 0; t <= text.size(); ++t) {
                reachable = reachable || matches[t];
                next[t] = reachable;
            }
        } else {
            for (std::size_t t = 0; t < text.size(); ++t)
                next[t + 1] = matches[t] && text[t] == symbol;
        }
        matches = std::move(next);
    }
    return matches[text.size()];
}

std::string without_stars(std::string_view text)
{
    std::string kept;
    for (const char character : text) {
        if (character != '*')
            kept.push_back(character);
    }
    return kept;
}

void check_site(const std::string& website, std::string_view url)
{
    const quillmere::Permissions permissions(website);
    const std::string prefix = website + "/";
    if (!permissions.check_open_url(url))
        fuzz::check(url.starts_with(prefix), "an address accepted for a site lies under it", url);
    const std::string inside = prefix + std::string(url);
    fuzz::check(!permissions.check_open_url(inside), "every address under the site is accepted", inside);
}

}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto [pattern, text] = fuzz::split_first_line(fuzz::text_of(data, size));

    const bool matched = quillmere::glob_match(pattern, text);
    // The oracle is quadratic too; beyond this it would only slow the run.
    if (pattern.size() * text.size() <= 1 << 16)
        fuzz::check(matched == reference_glob_match(pattern, text), "glob_match agrees with the oracle");
    if (pattern.find('*') == std::string_view::npos)
        fuzz::check(matched == (pattern == text), "a pattern without a star matches only itself");
    // A star also matches a literal "*", so every pattern matches its own text.
    fuzz::check(quillmere::glob_match(pattern, pattern), "a pattern matches itself");

    check_site("https://quillmere.app", text);
    check_site(without_stars(pattern), text);
    return 0;
}
