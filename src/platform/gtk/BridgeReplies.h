#pragma once

#include "core/Bridge.h"
#include "platform/gtk/SchemeReply.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <string>

namespace quillmere::gtk {

// How a bridge call is answered; a held call keeps this until it is done.
using Reply = std::function<void(SchemeReply)>;

SchemeReply json_reply(const nlohmann::ordered_json& value);
SchemeReply failure_reply(std::string_view message);
SchemeReply to_scheme_reply(BridgeReply reply);

} // namespace quillmere::gtk
