// Inputs the fuzz targets (fuzz/) found to break an invariant, kept here so
// that the plain test run guards them too.

#include "core/ContentPolicy.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::string_view ascii_white_space = " \t\n\r\f";

struct Directive {
    std::string name;
    std::vector<std::string> sources;
};

std::vector<std::string> tokens_of(std::string_view text)
{
    std::vector<std::string> tokens;
    for (;;) {
        const auto first = text.find_first_not_of(ascii_white_space);
        if (first == std::string_view::npos)
            return tokens;
        text.remove_prefix(first);
        const auto end = text.find_first_of(ascii_white_space);
        tokens.emplace_back(text.substr(0, end));
        if (end == std::string_view::npos)
            return tokens;
        text.remove_prefix(end);
    }
}

// The directives as a browser reads a policy: split at ";", tokens at ASCII
// white space, names in any letter case.
std::vector<Directive> browser_view(std::string_view policy)
{
    std::vector<Directive> directives;
    for (;;) {
        const auto semicolon = policy.find(';');
        const auto tokens = tokens_of(policy.substr(0, semicolon));
        if (!tokens.empty()) {
            std::string name = tokens.front();
            std::transform(name.begin(), name.end(), name.begin(),
                [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            directives.push_back({ std::move(name), { tokens.begin() + 1, tokens.end() } });
        }
        if (semicolon == std::string_view::npos)
            return directives;
        policy.remove_prefix(semicolon + 1);
    }
}

// A browser obeys only the first script-src and ignores any other, so the
// digests must be in that one, and there must be only one to be sure.
TEST(FuzzRegressions, TheDigestsLandInTheScriptDirectiveTheBrowserObeys)
{
    const std::vector<std::string_view> digests = { "'sha256-page='", "'sha256-export='" };
    const std::vector<std::string_view> no_inline;
    const std::vector<std::string> configured_policies = {
        // Directive names count in any letter case.
        "SCRIPT-SRC 'none'",
        "default-src 'self'; Script-Src https://cdn.example",
        // Any ASCII white space ends a directive name, not only a space.
        "default-src 'self'; script-src\t'none'",
        "script-src\f'none'; img-src data:",
        // A repeated directive is ignored by the browser.
        "script-src 'none'; script-src 'unsafe-inline'",
    };
    for (const auto& configured : configured_policies) {
        const std::string policy = quillmere::policy_with_digests(configured, digests, no_inline);
        const auto directives = browser_view(policy);
        const auto is_script_src = [](const Directive& directive) { return directive.name == "script-src"; };
        EXPECT_EQ(std::count_if(directives.begin(), directives.end(), is_script_src), 1)
            << configured << " -> " << policy;
        const auto obeyed = std::find_if(directives.begin(), directives.end(), is_script_src);
        ASSERT_NE(obeyed, directives.end()) << configured;
        for (const auto source : { std::string_view("'self'"), digests[0], digests[1] }) {
            const bool held
                = std::find(obeyed->sources.begin(), obeyed->sources.end(), source) != obeyed->sources.end();
            EXPECT_TRUE(held) << configured << " -> " << policy << ": missing " << source;
        }
    }
}

}
