#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quillmere {

// One answer to the page: a JSON value, raw bytes, UTF-8 text, or a failure
// whose JSON text is a single string holding the message.
struct BridgeReply {
    enum class Kind { Json, Bytes, Text };

    Kind kind = Kind::Json;
    bool ok = true;
    // The JSON text for Kind::Json; for a failure, the message as a JSON string.
    std::string json;
    // The raw bytes for Kind::Bytes, the UTF-8 text for Kind::Text.
    std::vector<std::uint8_t> bytes;

    static BridgeReply value(const nlohmann::json& value);
    static BridgeReply raw(std::vector<std::uint8_t> bytes);
    // A document's text goes as it is: escaping megabytes into a JSON string
    // and parsing them back cost seconds on both sides for nothing.
    static BridgeReply text(std::string_view utf8);
    static BridgeReply failure(std::string message);
};

// JSON text that never throws: bytes that are not UTF-8 become U+FFFD.
std::string json_text(const nlohmann::json& value);

}
