// The content policy of HTML answers: policy_with_digests on any configured
// text and digests.
//
// Input: the first line is the configured policy; each further line is a
// script digest, or an inline digest when it starts with "+".

#include "fuzz_support.h"

#include "core/ContentPolicy.h"

#include "policy_reader.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

using policy_reader::ascii_white_space;
using policy_reader::browser_view;
using policy_reader::Directive;

// A digest as the build writes it: one token that cannot end a directive.
bool is_plain_token(std::string_view text)
{
    return !text.empty() && text.find_first_of(";,") == std::string_view::npos && text.find_first_of(ascii_white_space) == std::string_view::npos;
}

bool holds(const Directive& directive, std::string_view source)
{
    return std::find(directive.sources.begin(), directive.sources.end(), source) != directive.sources.end();
}

}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    auto [configured, rest] = fuzz::split_first_line(fuzz::text_of(data, size));
    std::vector<std::string_view> script_digests;
    std::vector<std::string_view> inline_digests;
    while (!rest.empty()) {
        const auto [line, after] = fuzz::split_first_line(rest);
        if (line.starts_with('+'))
            inline_digests.push_back(line.substr(1));
        else
            script_digests.push_back(line);
        rest = after;
    }

    const std::string policy = quillmere::policy_with_digests(configured, script_digests, inline_digests);

    // Digests that are not single tokens break the directive on purpose, as
    // the build never writes one; then only the absence of a crash counts.
    const bool plain_digests = std::all_of(script_digests.begin(), script_digests.end(), is_plain_token)
        && std::all_of(inline_digests.begin(), inline_digests.end(), is_plain_token);
    if (!plain_digests)
        return 0;
    // Writing the policy again with the same digests changes nothing.
    fuzz::check(quillmere::policy_with_digests(policy, script_digests, inline_digests) == policy, "the policy is stable", policy);

    // A "," separates whole policies in the header, each enforced on its own.
    if ((script_digests.empty() && inline_digests.empty()) || configured.find(',') != std::string_view::npos)
        return 0;

    const auto directives = browser_view(policy);
    const auto count = std::count_if(directives.begin(), directives.end(), [](const Directive& directive) {
        return directive.name == "script-src";
    });
    fuzz::check(count == 1, "the policy has script-src once", policy);
    const auto script_src = std::find_if(directives.begin(), directives.end(), [](const Directive& directive) {
        return directive.name == "script-src";
    });
    fuzz::check(holds(*script_src, "'self'"), "script-src allows the page's own files", policy);
    for (const auto digest : script_digests)
        fuzz::check(holds(*script_src, digest), "script-src holds every script digest", policy);
    for (const auto digest : inline_digests)
        fuzz::check(holds(*script_src, digest), "script-src holds every inline digest", policy);
    return 0;
}
