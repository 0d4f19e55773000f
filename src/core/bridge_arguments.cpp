/*
 * Checks and unpacks the arguments of a bridge call. The content type must be JSON, the body must
 * parse to an object, and string members are then taken out one key at a time. Each failure
 * becomes a Result failure whose message names the command, and for a member also the key, so the
 * page learns which call and which argument were wrong.
 */
#include "core/bridge_arguments.h"

#include <algorithm>
#include <cctype>

namespace quillmere {

namespace {

std::string lower_case(std::string_view text)
{
    std::string lowered(text);
    std::transform(lowered.begin(), lowered.end(), lowered.begin(),
        [](unsigned char character) { return static_cast<char>(std::tolower(character)); });
    return lowered;
}

// Trims only spaces and tabs; an input that is all blank gives an empty view.
std::string_view trim(std::string_view text)
{
    constexpr std::string_view white_space = " \t";
    const auto first = text.find_first_not_of(white_space);
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(white_space);
    return text.substr(first, last - first + 1);
}

}

bool is_json_content_type(std::string_view content_type)
{
    // Everything from the first ";" on is a parameter: " Application/JSON ; charset=utf-8" trims
    // to "Application/JSON", which lowers to a match.
    const auto media_type = trim(content_type.substr(0, content_type.find(';')));
    return lower_case(media_type) == "application/json";
}

Result<nlohmann::json> parse_arguments(const BridgeRequest& request)
{
    const std::string expected_object = "invalid args for command `" + request.command + "`: expected a JSON object";
    if (!is_json_content_type(request.content_type))
        return Result<nlohmann::json>::failure(expected_object);
    // Checked after the content type, so an empty body sent with another type still fails.
    if (request.body.empty())
        return Result<nlohmann::json>::success(nlohmann::json::object());

    // Parsing without exceptions: a malformed body is the page's mistake,
    // not ours, and must come back as a message.
    auto arguments = nlohmann::json::parse(request.body.begin(), request.body.end(), nullptr, false);
    if (arguments.is_discarded() || !arguments.is_object())
        return Result<nlohmann::json>::failure(expected_object);
    return Result<nlohmann::json>::success(std::move(arguments));
}

Result<std::string> string_argument(const nlohmann::json& arguments, std::string_view command, std::string_view key)
{
    const std::string prefix = "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: ";
    const auto member = arguments.find(key);
    if (member == arguments.end())
        return Result<std::string>::failure(prefix + "missing required key");
    if (!member->is_string())
        return Result<std::string>::failure(prefix + "expected a string");
    return Result<std::string>::success(member->get<std::string>());
}

}
