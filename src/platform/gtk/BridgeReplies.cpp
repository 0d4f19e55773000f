/*
 * Builds the SchemeReply answers the bridge sends back. json_reply writes compact JSON,
 * failure_reply wraps a message as a JSON string with status 400, and to_scheme_reply turns a
 * BridgeReply into a reply: its kind picks the content type and its ok flag picks 200 or 400.
 */
#include "platform/gtk/BridgeReplies.h"

#include <utility>

namespace quillmere::gtk {

static std::vector<std::uint8_t> bytes_of(const std::string& text)
{
    return { text.begin(), text.end() };
}

SchemeReply json_reply(const nlohmann::ordered_json& value)
{
    SchemeReply reply;
    reply.content_type = "application/json";
    // File names are bytes on Linux; never let one that is not UTF-8 throw.
    reply.body = bytes_of(value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
    return reply;
}

SchemeReply failure_reply(std::string_view message)
{
    // The message goes out as a JSON string, so a failure's body parses as JSON just as a success
    // does.
    auto reply = json_reply(nlohmann::ordered_json(std::string(message)));
    reply.status = 400;
    return reply;
}

SchemeReply to_scheme_reply(BridgeReply bridge_reply)
{
    SchemeReply reply;
    reply.status = bridge_reply.ok ? 200 : 400;
    if (bridge_reply.kind == BridgeReply::Kind::Bytes) {
        reply.content_type = "application/octet-stream";
        // Bytes and Text both move the buffer instead of copying it, so bridge_reply.bytes is left
        // empty afterwards.
        reply.body = std::move(bridge_reply.bytes);
    } else if (bridge_reply.kind == BridgeReply::Kind::Text) {
        reply.content_type = "text/plain; charset=utf-8";
        reply.body = std::move(bridge_reply.bytes);
    } else {
        reply.content_type = "application/json";
        reply.body = bytes_of(bridge_reply.json);
    }
    return reply;
}

} // namespace quillmere::gtk
