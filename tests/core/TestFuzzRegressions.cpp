// Inputs the fuzz targets (fuzz/) found to break an invariant, kept here so
// that the plain test run guards them too.

#include "core/ContentPolicy.h"
#include "policy_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace {

using policy_reader::browser_view;
using policy_reader::Directive;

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
