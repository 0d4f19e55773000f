/*
 * Builds the configured content policy and rewrites a policy so it carries script digests. The
 * text is split at semicolons into directives, each a lower-cased name with its source tokens, and
 * later repeats of a name are dropped. Then script-src is found or appended, 'self' and each
 * digest are added once, and the directives are joined back with "; ". The std::string overload
 * only makes views over its inputs and forwards them to the string_view one.
 */
#include "core/ContentPolicy.h"

#include <algorithm>
#include <iterator>
#include <vector>

namespace quillmere {

namespace {

struct Directive {
    std::string name;
    std::vector<std::string> sources;
};

constexpr std::string_view white_space = " \t\n\r\f";

// Tokens split at ASCII white space, as a browser reads them.
std::vector<std::string> split_tokens(std::string_view text)
{
    // Each pass skips leading white space, cuts the next run of other characters as one token and
    // drops it from the view; "  a  b " gives "a" and "b", and empty or all-white text gives no
    // tokens.
    std::vector<std::string> tokens;
    for (;;) {
        const auto first = text.find_first_not_of(white_space);
        if (first == std::string_view::npos)
            return tokens;
        text.remove_prefix(first);
        const auto end = text.find_first_of(white_space);
        tokens.emplace_back(text.substr(0, end));
        if (end == std::string_view::npos)
            return tokens;
        text.remove_prefix(end);
    }
}

// Only ASCII A to Z are lowered, byte by byte and without the locale, so UTF-8 and all other bytes
// pass unchanged.
std::string lower_case(std::string_view text)
{
    std::string lowered(text);
    for (char& character : lowered) {
        if (character >= 'A' && character <= 'Z')
            character = static_cast<char>(character - 'A' + 'a');
    }
    return lowered;
}

// Directive names count in any letter case, and a browser obeys only the
// first directive of a name, so a repeat is dropped: the digests must land
// in the directive that is obeyed.
std::vector<Directive> parse_policy(std::string_view policy)
{
    std::vector<Directive> directives;
    for (;;) {
        const auto semicolon = policy.find(';');
        // With no semicolon left, npos makes substr take the rest, so the last segment is parsed
        // too; an empty segment, as between ";;", yields no tokens and no directive.
        auto tokens = split_tokens(policy.substr(0, semicolon));
        if (!tokens.empty()) {
            std::string name = lower_case(tokens.front());
            // The lowered name is compared, so "Script-Src" after "script-src" counts as a repeat.
            const bool repeated = std::any_of(directives.begin(), directives.end(),
                [&](const Directive& directive) { return directive.name == name; });
            if (!repeated)
                directives.push_back({ std::move(name),
                    { std::make_move_iterator(tokens.begin() + 1), std::make_move_iterator(tokens.end()) } });
        }
        if (semicolon == std::string_view::npos)
            return directives;
        policy.remove_prefix(semicolon + 1);
    }
}

void add_once(std::vector<std::string>& sources, std::string_view source)
{
    if (std::find(sources.begin(), sources.end(), source) == sources.end())
        sources.emplace_back(source);
}

std::string write_policy(const std::vector<Directive>& directives)
{
    // Directives default-src ['self'] and script-src ['self', 'sha256-x'] give "default-src
    // 'self'; script-src 'self' 'sha256-x'", with no trailing semicolon; a directive without
    // sources is written as its name alone.
    std::string policy;
    for (const auto& directive : directives) {
        if (!policy.empty())
            policy += "; ";
        policy += directive.name;
        for (const auto& source : directive.sources)
            policy += " " + source;
    }
    return policy;
}

std::vector<std::string_view> views_of(std::span<const std::string> texts)
{
    return { texts.begin(), texts.end() };
}

}

std::string configured_policy(std::string_view website_origin)
{
    // The origin is pasted verbatim as the last connect-src source; no script-src is written, so
    // policy_with_digests appends one.
    return "default-src 'self'; "
           "img-src 'self' asset: http://asset.localhost data:; "
           "style-src 'self' 'unsafe-inline'; "
           "font-src 'self' data:; "
           "connect-src ipc: http://ipc.localhost "
        + std::string(website_origin) + "; worker-src 'self'";
}

std::string policy_with_digests(std::string_view configured, std::span<const std::string_view> script_digests,
    std::span<const std::string_view> inline_digests)
{
    auto directives = parse_policy(configured);
    if (!script_digests.empty() || !inline_digests.empty()) {
        auto script_src = std::find_if(directives.begin(), directives.end(),
            [](const Directive& directive) { return directive.name == "script-src"; });
        // A new script-src goes last; an existing one keeps its own sources ahead of those added.
        if (script_src == directives.end())
            script_src = directives.insert(directives.end(), Directive { "script-src", {} });
        // 'self' comes first, then the script digests, then the inline ones, each skipped if
        // already present.
        add_once(script_src->sources, "'self'");
        for (const auto digest : script_digests)
            add_once(script_src->sources, digest);
        for (const auto digest : inline_digests)
            add_once(script_src->sources, digest);
    }
    return write_policy(directives);
}

std::string policy_with_digests(std::string_view configured, std::span<const std::string> script_digests,
    std::span<const std::string> inline_digests)
{
    const auto scripts = views_of(script_digests);
    const auto inlines = views_of(inline_digests);
    return policy_with_digests(
        configured, std::span<const std::string_view>(scripts), std::span<const std::string_view>(inlines));
}

}
