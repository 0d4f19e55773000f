/*
 * Builds the four kinds of BridgeReply; JSON values and failure messages both go through
 * json_text, so a message holding bytes that are not UTF-8 still becomes JSON text.
 */
#include "core/BridgeReply.h"

#include <utility>

namespace quillmere {

std::string json_text(const nlohmann::json& value)
{
    // An indent of -1 gives compact text, ensure_ascii false keeps non-ASCII characters as UTF-8,
    // and the replace handler substitutes U+FFFD for bad bytes instead of throwing.
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

BridgeReply BridgeReply::value(const nlohmann::json& value)
{
    BridgeReply reply;
    reply.json = json_text(value);
    return reply;
}

BridgeReply BridgeReply::raw(std::vector<std::uint8_t> bytes)
{
    BridgeReply reply;
    reply.kind = Kind::Bytes;
    reply.bytes = std::move(bytes);
    return reply;
}

BridgeReply BridgeReply::text(std::string_view utf8)
{
    BridgeReply reply;
    reply.kind = Kind::Text;
    reply.bytes.assign(utf8.begin(), utf8.end());
    return reply;
}

BridgeReply BridgeReply::failure(std::string message)
{
    BridgeReply reply;
    reply.ok = false;
    reply.json = json_text(nlohmann::json(std::move(message)));
    return reply;
}

}
