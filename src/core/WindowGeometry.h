#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quillmere {

// The window's size and maximised state, kept between starts as a small
// JSON file. Reading never fails: a missing, damaged or absurd file gives
// nullopt and the window takes its default size.
struct WindowGeometry {
    int width = 0;
    int height = 0;
    bool maximized = false;

    // Sizes outside [minimum, largest_side] are refused: a stray file must not
    // make the window vanish or cover many screens.
    static constexpr int largest_side = 16384;

    static std::optional<WindowGeometry> parse(std::string_view text, int min_width, int min_height);
    std::string to_json() const;
};

}
