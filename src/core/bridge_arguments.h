#pragma once

#include "core/BridgeRequest.h"
#include "core/Result.h"

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

namespace quillmere {

// True for "application/json", with any parameters and in any letter case.
bool is_json_content_type(std::string_view content_type);

// The call's argument object. An empty body counts as {}. Anything else that
// is not a JSON object fails with a message naming the command.
Result<nlohmann::json> parse_arguments(const BridgeRequest& request);

// The member `key` of an argument object, which must be a string.
Result<std::string> string_argument(const nlohmann::json& arguments, std::string_view command, std::string_view key);

}
