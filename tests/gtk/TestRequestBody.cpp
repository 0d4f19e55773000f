// How the bridge reads a request body: a stream that fails part-way must fail
// the call, never hand a shorter body to the command.
#include "platform/gtk/GObjectPtr.h"
#include "platform/gtk/SchemeReply.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// A stream that gives `head` once, then fails with EIO: a body whose reading
// breaks off in the middle.
struct BrokenStream {
    GInputStream parent;
    bool given;
};
struct BrokenStreamClass {
    GInputStreamClass parent_class;
};

const char head[] = "first bytes";

G_DEFINE_TYPE(BrokenStream, broken_stream, G_TYPE_INPUT_STREAM)

gssize broken_stream_read(GInputStream* stream, void* buffer, gsize count, GCancellable*, GError** error)
{
    auto* self = reinterpret_cast<BrokenStream*>(stream);
    if (!self->given) {
        self->given = true;
        const gsize length = std::min(count, sizeof head - 1);
        std::memcpy(buffer, head, length);
        return static_cast<gssize>(length);
    }
    g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_FAILED, "the connection broke off");
    return -1;
}

void broken_stream_class_init(BrokenStreamClass* klass)
{
    G_INPUT_STREAM_CLASS(klass)->read_fn = broken_stream_read;
}

void broken_stream_init(BrokenStream* self)
{
    self->given = false;
}

} // namespace

TEST(RequestBody, AStreamReadToItsEndGivesEveryByte)
{
    std::string text(200 * 1024, 'x');
    text += "end";
    auto stream = quillmere::gtk::GObjectPtr<GInputStream>::adopt(
        g_memory_input_stream_new_from_data(text.data(), static_cast<gssize>(text.size()), nullptr));
    const auto body = quillmere::gtk::read_stream_to_end(stream.get());
    ASSERT_TRUE(body.ok());
    EXPECT_EQ(std::string(body.value().begin(), body.value().end()), text);
}

TEST(RequestBody, AStreamThatBreaksOffPartWayIsAFailureWithItsMessage)
{
    auto stream = quillmere::gtk::GObjectPtr<GInputStream>::adopt(
        G_INPUT_STREAM(g_object_new(broken_stream_get_type(), nullptr)));
    const auto body = quillmere::gtk::read_stream_to_end(stream.get());
    ASSERT_FALSE(body.ok());
    EXPECT_EQ(body.error(), "the connection broke off");
}
