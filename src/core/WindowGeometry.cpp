/*
 * Reads and writes the window's saved size as a JSON object with "width", "height" and
 * "maximized". parse refuses the whole text when either size is missing, not an integer or out of
 * range. A missing or non-boolean "maximized" simply reads as false. to_json writes the three keys
 * in that order and ends with a newline.
 */
#include "core/WindowGeometry.h"

#include <nlohmann/json.hpp>

namespace quillmere {

std::optional<WindowGeometry> WindowGeometry::parse(std::string_view text, int min_width, int min_height)
{
    auto value = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
    if (value.is_discarded() || !value.is_object())
        return std::nullopt;
    auto side = [&](const char* key, int minimum) -> std::optional<int> {
        auto found = value.find(key);
        if (found == value.end() || !found->is_number_integer())
            return std::nullopt;
        // Read as long long, so a value beyond int such as 5000000000 fails the range check
        // instead of wrapping.
        auto number = found->get<long long>();
        if (number < minimum || number > largest_side)
            return std::nullopt;
        return static_cast<int>(number);
    };
    auto width = side("width", min_width);
    auto height = side("height", min_height);
    if (!width || !height)
        return std::nullopt;
    WindowGeometry geometry;
    geometry.width = *width;
    geometry.height = *height;
    auto maximized = value.find("maximized");
    geometry.maximized = maximized != value.end() && maximized->is_boolean() && maximized->get<bool>();
    return geometry;
}

std::string WindowGeometry::to_json() const
{
    nlohmann::ordered_json value = { { "width", width }, { "height", height }, { "maximized", maximized } };
    return value.dump() + "\n";
}

}
