#pragma once

#include <string_view>

namespace quillmere {

// Whole-text match where "*" stands for any run of characters, "/" included,
// and every other character stands for itself (letter case counts). Runs in
// O(pattern × text) at worst, so hostile patterns or texts cannot make it
// backtrack exponentially.
bool glob_match(std::string_view pattern, std::string_view text);

}
