#pragma once

#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

// The case lines of a fixture file: blank lines and "#" comments skipped.
// QUILLMERE_CORE_FIXTURES in the environment names another copy of the
// folder, for a run as a user who cannot read the source tree.
inline std::vector<std::string> fixture_lines(const std::string& name)
{
    const char* folder = std::getenv("QUILLMERE_CORE_FIXTURES");
    std::ifstream file(std::string(folder && *folder ? folder : QUILLMERE_CORE_FIXTURES) + "/" + name);
    if (!file)
        throw std::runtime_error("missing fixture " + name);
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);) {
        if (!line.empty() && line.front() != '#')
            lines.push_back(line);
    }
    return lines;
}

// Splits "a | b | c" at " | ".
inline std::vector<std::string> fixture_fields(const std::string& line)
{
    std::vector<std::string> fields;
    std::string::size_type start = 0;
    for (;;) {
        const auto bar = line.find(" | ", start);
        fields.push_back(line.substr(start, bar - start));
        if (bar == std::string::npos)
            return fields;
        start = bar + 3;
    }
}
