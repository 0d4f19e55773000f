/*
 * Keeps the times of recent restores and whether the failure page is showing; on_crash first
 * expires entries older than window, then picks a step, and forget clears both.
 */
#include "core/CrashRecovery.h"

namespace quillmere {

CrashRecovery::Step CrashRecovery::on_crash(Clock::time_point now)
{
    // With two restores allowed in 60 s, crashes at 0, 10 and 65 s all restore, since the 0 s
    // entry has expired by then.
    while (!m_restores.empty() && now - m_restores.front() >= window)
        m_restores.pop_front();
    if (m_failure_shown && now - m_failure_at >= window)
        m_failure_shown = false;

    if (static_cast<int>(m_restores.size()) < restores_allowed && !m_failure_shown) {
        m_restores.push_back(now);
        return Step::Restore;
    }
    // The failure page itself crashed: loading it again would loop as well.
    if (m_failure_shown)
        return Step::Stop;
    m_failure_shown = true;
    m_failure_at = now;
    return Step::ShowFailure;
}

void CrashRecovery::forget()
{
    m_restores.clear();
    m_failure_shown = false;
}

}
