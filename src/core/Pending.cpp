/*
 * Keeps the command-line path under a mutex; take hands it out once and leaves it empty.
 */
#include "core/Pending.h"

#include <utility>

namespace quillmere {

Pending::Pending(std::optional<std::string> path)
    : m_path(std::move(path))
{
}

std::optional<std::string> Pending::take()
{
    std::lock_guard lock(m_mutex);
    return std::exchange(m_path, std::nullopt);
}

}
