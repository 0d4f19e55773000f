#pragma once

#include <string>
#include <string_view>
#include <vector>

// How a browser reads a content policy, written apart from the builder in
// src/core so that tests and the fuzz target check it against an independent
// reading.
namespace policy_reader {

inline constexpr std::string_view ascii_white_space = " \t\n\r\f";

struct Directive {
    std::string name;
    // Views into the policy text that was read.
    std::vector<std::string_view> sources;
};

inline std::string lower_case(std::string_view text)
{
    std::string lowered(text);
    for (char& character : lowered) {
        if (character >= 'A' && character <= 'Z')
            character = static_cast<char>(character - 'A' + 'a');
    }
    return lowered;
}

inline std::vector<std::string_view> split_white_space(std::string_view text)
{
    std::vector<std::string_view> tokens;
    while (true) {
        const auto first = text.find_first_not_of(ascii_white_space);
        if (first == std::string_view::npos)
            return tokens;
        text.remove_prefix(first);
        const auto end = text.find_first_of(ascii_white_space);
        tokens.push_back(text.substr(0, end));
        if (end == std::string_view::npos)
            return tokens;
        text.remove_prefix(end);
    }
}

// The directives in order: split at ";", tokens at ASCII white space, names
// in any letter case. A browser obeys only the first directive of a name.
inline std::vector<Directive> browser_view(std::string_view policy)
{
    std::vector<Directive> directives;
    while (true) {
        const auto semicolon = policy.find(';');
        const auto tokens = split_white_space(policy.substr(0, semicolon));
        if (!tokens.empty())
            directives.push_back({ lower_case(tokens.front()), { tokens.begin() + 1, tokens.end() } });
        if (semicolon == std::string_view::npos)
            return directives;
        policy.remove_prefix(semicolon + 1);
    }
}

}
