/*
 * Subscriptions map an id to an event name and a client name. emit queues one entry per matching
 * subscription into that client's capped queue and then flushes every client. A flush hands the
 * whole queue to the held delivery only when both exist; reset answers held deliveries with empty
 * arrays.
 */
#include "core/EventHub.h"

#include <utility>

namespace quillmere {

// A client that stops polling must not make the host grow without bound.
static constexpr std::size_t max_queued_events = 1024;

std::uint64_t EventHub::listen(std::string event, std::string client)
{
    auto id = m_next_id++;
    m_clients[client];
    m_subscriptions.emplace(id, Subscription { std::move(event), std::move(client) });
    return id;
}

void EventHub::unlisten(std::uint64_t id)
{
    m_subscriptions.erase(id);
}

void EventHub::emit(const std::string& event, const nlohmann::ordered_json& payload)
{
    for (const auto& [id, subscription] : m_subscriptions) {
        if (subscription.event != event)
            continue;
        auto& client = m_clients[subscription.client];
        // Once 1024 entries wait, newer events for that client are dropped and the older ones are
        // kept.
        if (client.queue.size() < max_queued_events)
            client.queue.push_back({ { "event", event }, { "id", id }, { "payload", payload } });
    }
    for (auto& [name, client] : m_clients)
        flush(client);
}

void EventHub::next(Delivery delivery, const std::string& name)
{
    auto& client = m_clients[name];
    if (auto older = std::exchange(client.waiting, nullptr))
        older(nlohmann::ordered_json::array());
    client.waiting = std::move(delivery);
    flush(client);
}

void EventHub::reset()
{
    m_subscriptions.clear();
    // The map is swapped out before any delivery runs, so a delivery that reaches the hub finds it
    // already empty.
    auto clients = std::exchange(m_clients, {});
    for (auto& [name, client] : clients) {
        if (client.waiting)
            client.waiting(nlohmann::ordered_json::array());
    }
}

void EventHub::flush(Client& client)
{
    if (!client.waiting || client.queue.empty())
        return;
    // The delivery and queue are cleared before the call, so a delivery that calls next installs a
    // fresh request instead of being overwritten.
    auto delivery = std::exchange(client.waiting, nullptr);
    nlohmann::ordered_json batch(std::exchange(client.queue, {}));
    delivery(std::move(batch));
}

} // namespace quillmere
