/*
 * Tests EventHub, which queues emitted events for the subscriptions made with listen and hands
 * them out through polls made with next. Each subscription belongs to one client name. A poll with
 * pending events is answered at once. Otherwise its Delivery is held until the next emit, a reset,
 * or a newer poll from the same client, which answers the older one empty. A batch is a JSON array
 * of objects, each carrying a subscription id and the payload.
 */
#include "core/EventHub.h"

#include <gtest/gtest.h>

#include <optional>

using quillmere::EventHub;
using Json = nlohmann::ordered_json;

namespace {

// Keeps the last batch handed to its Delivery; an empty optional means the poll is still held.
struct Catcher {
    std::optional<Json> batch;
    EventHub::Delivery delivery()
    {
        return [this](Json value) { batch = std::move(value); };
    }
};

}

TEST(EventHub, HeldRequestIsAnsweredByTheNextEmit)
{
    EventHub hub;
    // The returned id is what each delivered item carries, telling the client which subscription
    // it answers.
    auto id = hub.listen("pdf-done", "page");
    Catcher catcher;
    hub.next(catcher.delivery(), "page");
    EXPECT_FALSE(catcher.batch);

    hub.emit("pdf-done", Json { { "path", "a.pdf" }, { "ok", true }, { "error", nullptr } });
    ASSERT_TRUE(catcher.batch);
    ASSERT_EQ(catcher.batch->size(), 1u);
    EXPECT_EQ((*catcher.batch)[0]["id"], id);
    // Payload members keep their order on the wire.
    EXPECT_EQ((*catcher.batch)[0]["payload"].dump(), R"({"path":"a.pdf","ok":true,"error":null})");
}

TEST(EventHub, EventsWaitForThePollAndGoToEverySubscription)
{
    EventHub hub;
    auto first = hub.listen("drag-drop", "page");
    auto second = hub.listen("drag-drop", "page");
    hub.listen("open-file", "page");
    hub.emit("drag-drop", Json { { "paths", Json::array({ "/a.md" }) } });
    // An event with no subscription is dropped: only the two drag-drop items arrive, in the order
    // the subscriptions were made.
    hub.emit("nobody-listens", nullptr);

    Catcher catcher;
    hub.next(catcher.delivery(), "page");
    ASSERT_TRUE(catcher.batch);
    ASSERT_EQ(catcher.batch->size(), 2u);
    EXPECT_EQ((*catcher.batch)[0]["id"], first);
    EXPECT_EQ((*catcher.batch)[1]["id"], second);
}

TEST(EventHub, ClientsOnlyReceiveTheirOwnSubscriptions)
{
    EventHub hub;
    hub.listen("pdf-done", "page");
    auto test_id = hub.listen("pdf-done", "test");
    Catcher page;
    Catcher test;
    hub.next(page.delivery(), "page");
    // Both polls are held before the emit, and the one event answers each client with only its own
    // subscription's item.
    hub.next(test.delivery(), "test");
    hub.emit("pdf-done", nullptr);
    ASSERT_TRUE(test.batch);
    ASSERT_EQ(test.batch->size(), 1u);
    EXPECT_EQ((*test.batch)[0]["id"], test_id);
    ASSERT_TRUE(page.batch);
    EXPECT_EQ(page.batch->size(), 1u);
}

TEST(EventHub, UnlistenAndResetStopDelivery)
{
    EventHub hub;
    auto id = hub.listen("open-file", "page");
    hub.unlisten(id);
    // After unlisten, this emit queues nothing, so the poll below is held.
    hub.emit("open-file", "/x.md");

    Catcher older;
    hub.next(older.delivery(), "page");
    EXPECT_FALSE(older.batch);
    // A newer poll answers the older one empty, and a reset answers the newer.
    Catcher newer;
    hub.next(newer.delivery(), "page");
    ASSERT_TRUE(older.batch);
    EXPECT_TRUE(older.batch->empty());
    hub.reset();
    ASSERT_TRUE(newer.batch);
    EXPECT_TRUE(newer.batch->empty());
}
