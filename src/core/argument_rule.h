#pragma once

#include <optional>
#include <span>
#include <string>

namespace quillmere {

// Chooses the pending path from the command line (program path already
// dropped). Only the first argument counts. One that starts with "-" is taken
// for an option and ignored, since the program has none. The path is kept
// exactly as given: an empty argument is an empty path.
std::optional<std::string> pending_path_from_arguments(std::span<const std::string> args_without_program);

}
