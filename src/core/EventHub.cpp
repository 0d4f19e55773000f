#include "core/EventHub.h"

#include <utility>

namespace quillmere {

// A page that stops polling must not make the host grow without bound.
static constexpr std::size_t max_queued_events = 1024;

std::uint64_t EventHub::listen(std::string event)
{
    auto id = m_next_id++;
    m_subscriptions.emplace(id, std::move(event));
    return id;
}

void EventHub::unlisten(std::uint64_t id)
{
    m_subscriptions.erase(id);
}

bool EventHub::has_listener(const std::string& event) const
{
    for (const auto& [id, name] : m_subscriptions) {
        if (name == event)
            return true;
    }
    return false;
}

void EventHub::emit(const std::string& event, const nlohmann::ordered_json& payload)
{
    for (const auto& [id, name] : m_subscriptions) {
        if (name != event || m_queue.size() >= max_queued_events)
            continue;
        m_queue.push_back({ { "event", event }, { "id", id }, { "payload", payload } });
    }
    flush();
}

void EventHub::next(Delivery delivery)
{
    if (m_waiting) {
        auto older = std::move(*m_waiting);
        m_waiting.reset();
        older(nlohmann::ordered_json::array());
    }
    m_waiting = std::move(delivery);
    flush();
}

void EventHub::reset()
{
    m_subscriptions.clear();
    m_queue.clear();
    if (m_waiting) {
        auto waiting = std::move(*m_waiting);
        m_waiting.reset();
        waiting(nlohmann::ordered_json::array());
    }
}

void EventHub::flush()
{
    if (!m_waiting || m_queue.empty())
        return;
    auto delivery = std::move(*m_waiting);
    m_waiting.reset();
    nlohmann::ordered_json batch(std::move(m_queue));
    m_queue.clear();
    delivery(std::move(batch));
}

} // namespace quillmere
