#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace quillmere {

// Host-to-page events. A client (one bridge client in the page) subscribes by
// name and keeps one request open (`event.next`) that is answered as soon as
// anything has been emitted to one of its subscriptions, so events need no
// script written by the host.
class EventHub {
public:
    // Finishes a held `event.next` request with an array of events.
    using Delivery = std::function<void(nlohmann::ordered_json batch)>;

    std::uint64_t listen(std::string event, std::string client = {});
    void unlisten(std::uint64_t id);

    // Queues the payload once for every subscription to event; events nobody
    // listens to are dropped.
    void emit(const std::string& event, const nlohmann::ordered_json& payload);

    // Answers at once when events are queued for the client, else holds the
    // delivery until the next emit. A newer request of the same client
    // replaces (and answers empty) an older one.
    void next(Delivery delivery, const std::string& client = {});

    // A new page forgets the old page's subscriptions and queues.
    void reset();

private:
    struct Subscription {
        std::string event;
        std::string client;
    };
    struct Client {
        std::vector<nlohmann::ordered_json> queue;
        Delivery waiting;
    };

    void flush(Client& client);

    std::map<std::uint64_t, Subscription> m_subscriptions;
    std::map<std::string, Client> m_clients;
    std::uint64_t m_next_id = 1;
};

} // namespace quillmere
