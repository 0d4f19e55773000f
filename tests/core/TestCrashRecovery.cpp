/*
 * Tests CrashRecovery, which decides after each content-process crash whether to restore the page,
 * show the failure page, or stop. The table shows the rule. The window is one minute from the
 * first crash it counts. Within it, two crashes restore, the third shows the failure once, and
 * later ones stop. A crash a minute or more after the window opened starts a new one, and forget
 * clears the count. Each case replays its events on a fresh instance and compares the steps
 * returned.
 */
#include "core/CrashRecovery.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using quillmere::CrashRecovery;
using Step = CrashRecovery::Step;
using namespace std::chrono_literals;

namespace {

struct Case {
    std::string name;
    // Seconds after the start at which the content process dies; a negative
    // value stands for the user asking for the page again at that moment.
    std::vector<int> events;
    // One step per crash, in order; forget events add none.
    std::vector<Step> steps;
};

}

TEST(CrashRecovery, RestoresAFewTimesThenShowsTheFailureOnce)
{
    const std::vector<Case> cases {
        { "one crash", { 0 }, { Step::Restore } },
        { "two quick crashes", { 0, 1 }, { Step::Restore, Step::Restore } },
        { "a crash on every load", { 0, 1, 2, 3, 4 },
            { Step::Restore, Step::Restore, Step::ShowFailure, Step::Stop, Step::Stop } },
        { "crashes a minute apart", { 0, 30, 61, 95, 130 },
            { Step::Restore, Step::Restore, Step::Restore, Step::Restore, Step::Restore } },
        { "exactly a minute later counts afresh", { 0, 1, 60, 61 },
            { Step::Restore, Step::Restore, Step::Restore, Step::Restore } },
        { "the failure page is shown again after a quiet minute", { 0, 1, 2, 3, 70 },
            { Step::Restore, Step::Restore, Step::ShowFailure, Step::Stop, Step::Restore } },
        { "trying again starts over", { 0, 1, 2, -3, 4, 5, 6 },
            { Step::Restore, Step::Restore, Step::ShowFailure, Step::Restore, Step::Restore, Step::ShowFailure } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CrashRecovery recovery;
        // Event times are offsets from a start well past the clock's zero point.
        const auto start = CrashRecovery::Clock::time_point {} + 1000s;
        std::vector<Step> steps;
        for (int at : c.events) {
            if (at < 0)
                recovery.forget();
            else
                steps.push_back(recovery.on_crash(start + std::chrono::seconds(at)));
        }
        EXPECT_EQ(steps, c.steps);
    }
}
