/*
 * Picks the pending path from the arguments: {"-v", "a.txt"} gives nullopt, since only the first
 * is looked at.
 */
#include "core/argument_rule.h"

namespace quillmere {

std::optional<std::string> pending_path_from_arguments(std::span<const std::string> args_without_program)
{
    if (args_without_program.empty())
        return std::nullopt;
    const std::string& first = args_without_program.front();
    if (!first.empty() && first.front() == '-')
        return std::nullopt;
    return first;
}

}
