#pragma once

#include <chrono>
#include <deque>

namespace quillmere {

// Decides what the window does when the web view's content process dies.
// A page that crashes on every load would otherwise be reloaded for ever, so
// only a few restores are made in a short time; then the page is shown once
// with the failure and a way for the user to try again.
class CrashRecovery {
public:
    using Clock = std::chrono::steady_clock;

    enum class Step {
        Restore, // reload the page and reopen the document
        ShowFailure, // load the page without the document and say what happened
        Stop, // the page cannot even say so; leave the window as it is
    };

    static constexpr int restores_allowed = 2;
    static constexpr std::chrono::seconds window { 60 };

    Step on_crash(Clock::time_point now);

    // The user asked for the page again: earlier crashes no longer count.
    void forget();

private:
    std::deque<Clock::time_point> m_restores;
    bool m_failure_shown = false;
    Clock::time_point m_failure_at {};
};

}
