/*
 * Runs a table of command lines through pending_path_from_arguments, checking each result against
 * the expected pending path or against no path at all. Each case's name field becomes the name of
 * its test.
 */
#include "core/argument_rule.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

struct ArgumentCase {
    const char* name;
    std::vector<std::string> arguments;
    std::optional<std::string> pending;
};

class ArgumentRule : public testing::TestWithParam<ArgumentCase> { };

TEST_P(ArgumentRule, ChoosesThePendingPath)
{
    const auto& c = GetParam();
    EXPECT_EQ(quillmere::pending_path_from_arguments(c.arguments), c.pending);
}

// Together the cases show that only the first argument counts. An option or a lone hyphen in that
// position means no path, and otherwise the path is returned exactly as given, whether empty,
// relative or padded with spaces.
INSTANTIATE_TEST_SUITE_P(CommandLines, ArgumentRule,
    testing::Values(ArgumentCase { "NoArgument", {}, std::nullopt },
        ArgumentCase { "OptionBeforeFile", { "-x", "notes.md" }, std::nullopt },
        ArgumentCase { "LoneHyphen", { "-" }, std::nullopt },
        ArgumentCase { "OnlyFirstOfTwoFiles", { "a.md", "b.md" }, "a.md" },
        ArgumentCase { "FileBeforeOption", { "a.md", "-x" }, "a.md" },
        ArgumentCase { "EmptyArgumentIsEmptyPath", { "" }, "" },
        ArgumentCase { "RelativePathUnchanged", { "docs/../notes.md" }, "docs/../notes.md" },
        ArgumentCase { "HyphenInsideName", { "my-notes.md" }, "my-notes.md" },
        ArgumentCase { "SpacesKept", { " a b.md " }, " a b.md " }),
    [](const auto& info) { return std::string(info.param.name); });

}
