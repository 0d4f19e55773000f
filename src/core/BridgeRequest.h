#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace quillmere {

// One call from the page, as the transport received it.
struct BridgeRequest {
    std::string command;
    // "application/json" for an argument object, anything else for raw bytes.
    std::string content_type;
    // Header names lower-cased by the transport.
    std::map<std::string, std::string> headers;
    std::vector<std::uint8_t> body;
};

}
