#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quillmere {

// Host-to-page events. The page subscribes by name and keeps one request
// open (`event.next`) that is answered as soon as anything has been emitted
// to one of its subscriptions, so events need no script written by the host.
class EventHub {
public:
    // Finishes a held `event.next` request with an array of events.
    using Delivery = std::function<void(nlohmann::ordered_json batch)>;

    std::uint64_t listen(std::string event);
    void unlisten(std::uint64_t id);

    // Queues the payload once for every subscription to event; events nobody
    // listens to are dropped.
    void emit(const std::string& event, const nlohmann::ordered_json& payload);

    // Answers at once when events are queued, else holds the delivery until
    // the next emit. A newer request replaces (and answers empty) an older one.
    void next(Delivery delivery);

    // A new page forgets the old page's subscriptions and queue.
    void reset();

    bool has_listener(const std::string& event) const;

private:
    void flush();

    std::map<std::uint64_t, std::string> m_subscriptions;
    std::vector<nlohmann::ordered_json> m_queue;
    std::optional<Delivery> m_waiting;
    std::uint64_t m_next_id = 1;
};

} // namespace quillmere
