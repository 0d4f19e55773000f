/*
 * Tests two policy builders. configured_policy forms the base Content-Security-Policy text for an
 * origin. policy_with_digests adds a script-src directive holding 'self' and the given digests,
 * first the second argument's, then the inline ones from the third. The expected strings show how
 * the result is normalised: directives joined by "; ", single spaces, empty directives dropped. An
 * existing script-src is completed rather than repeated, and sources it already holds are not
 * added twice.
 */
#include "core/ContentPolicy.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace {

// Two digests that every expected script-src lists in this order, right after 'self'.
const std::vector<std::string_view> digests = { "'sha256-page='", "'sha256-export='" };
const std::vector<std::string_view> no_digests;

TEST(ContentPolicy, ConfiguredPolicyNamesEachOriginInBothForms)
{
    EXPECT_EQ(quillmere::configured_policy("https://quillmere.app"),
        "default-src 'self'; img-src 'self' asset: http://asset.localhost data:; style-src 'self' 'unsafe-inline'; "
        "font-src 'self' data:; connect-src ipc: http://ipc.localhost https://quillmere.app; worker-src 'self'");
}

TEST(ContentPolicy, AddsScriptSourcesWithSelfAndTheDigests)
{
    // The new script-src is appended after all configured directives.
    EXPECT_EQ(
        quillmere::policy_with_digests(quillmere::configured_policy("https://quillmere.app"), digests, no_digests),
        "default-src 'self'; img-src 'self' asset: http://asset.localhost data:; style-src 'self' 'unsafe-inline'; "
        "font-src 'self' data:; connect-src ipc: http://ipc.localhost https://quillmere.app; worker-src 'self'; "
        "script-src 'self' 'sha256-page=' 'sha256-export='");
}

TEST(ContentPolicy, CompletesAnExistingScriptDirective)
{
    struct Case {
        std::string configured;
        std::vector<std::string_view> inline_digests;
        std::string expected;
    };
    // An outside source keeps its place, with 'self' and the digests after it. An existing 'self',
    // or a digest already present, is not added again. Inline digests come after the others.
    const std::vector<Case> cases = {
        { "script-src https://cdn.example", {},
            "script-src https://cdn.example 'self' 'sha256-page=' 'sha256-export='" },
        { "default-src 'none'; script-src 'self'", {},
            "default-src 'none'; script-src 'self' 'sha256-page=' 'sha256-export='" },
        { "script-src 'self' 'sha256-page='", {}, "script-src 'self' 'sha256-page=' 'sha256-export='" },
        { "default-src 'self'", { "'sha256-inline='" },
            "default-src 'self'; script-src 'self' 'sha256-page=' 'sha256-export=' 'sha256-inline='" },
        // Stray white space and empty directives are tidied away.
        { "  default-src   'self' ;; img-src  data:  ;", {},
            "default-src 'self'; img-src data:; script-src 'self' 'sha256-page=' 'sha256-export='" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(quillmere::policy_with_digests(c.configured, digests, c.inline_digests), c.expected) << c.configured;
}

TEST(ContentPolicy, WithoutDigestsThePolicyOnlyChangesItsSpelling)
{
    // With no digests at all, no script-src is added and only the spacing changes.
    EXPECT_EQ(quillmere::policy_with_digests("default-src  'self';img-src data:", no_digests, no_digests),
        "default-src 'self'; img-src data:");
    const std::vector<std::string> owned = { "'sha256-x='" };
    const std::vector<std::string> none;
    // Digests may also come as owned strings, and an empty inline list adds nothing.
    EXPECT_EQ(quillmere::policy_with_digests("default-src 'self'", owned, none),
        "default-src 'self'; script-src 'self' 'sha256-x='");
}

}
