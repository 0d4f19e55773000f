#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace quillmere {

// One answer to the page: a JSON value, raw bytes, or a failure whose JSON
// text is a single string holding the message.
struct BridgeReply {
    enum class Kind { Json, Bytes };

    Kind kind = Kind::Json;
    bool ok = true;
    // The JSON text for Kind::Json; for a failure, the message as a JSON string.
    std::string json;
    std::vector<std::uint8_t> bytes;

    static BridgeReply value(const nlohmann::json& value);
    static BridgeReply raw(std::vector<std::uint8_t> bytes);
    static BridgeReply failure(std::string message);
};

// JSON text that never throws: bytes that are not UTF-8 become U+FFFD.
std::string json_text(const nlohmann::json& value);

}
