#include "core/Payloads.h"

#include <nlohmann/json.hpp>

namespace quillmere {

std::string pdf_done_payload(std::string_view path, std::optional<std::string> error)
{
    nlohmann::ordered_json payload;
    payload["path"] = path;
    payload["ok"] = !error.has_value();
    payload["error"] = error ? nlohmann::ordered_json(std::move(*error)) : nlohmann::ordered_json(nullptr);
    // Never throws: a path that is not UTF-8 is sent with U+FFFD in place.
    return payload.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}
