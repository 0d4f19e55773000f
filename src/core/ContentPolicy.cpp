#include "core/ContentPolicy.h"

#include <algorithm>
#include <vector>

namespace quillmere {

namespace {

struct Directive {
    std::string name;
    std::vector<std::string> sources;
};

std::string_view trim(std::string_view text)
{
    constexpr std::string_view white_space = " \t\n\r\f";
    const auto first = text.find_first_not_of(white_space);
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(white_space);
    return text.substr(first, last - first + 1);
}

std::vector<std::string> split_sources(std::string_view text)
{
    std::vector<std::string> sources;
    while (!text.empty()) {
        const auto space = text.find(' ');
        const auto source = text.substr(0, space);
        if (!source.empty())
            sources.emplace_back(source);
        if (space == std::string_view::npos)
            break;
        text.remove_prefix(space + 1);
    }
    return sources;
}

std::vector<Directive> parse_policy(std::string_view policy)
{
    std::vector<Directive> directives;
    while (!policy.empty()) {
        const auto semicolon = policy.find(';');
        const auto text = trim(policy.substr(0, semicolon));
        if (!text.empty()) {
            const auto space = text.find(' ');
            Directive directive { std::string(text.substr(0, space)), {} };
            if (space != std::string_view::npos)
                directive.sources = split_sources(text.substr(space + 1));
            directives.push_back(std::move(directive));
        }
        if (semicolon == std::string_view::npos)
            break;
        policy.remove_prefix(semicolon + 1);
    }
    return directives;
}

void add_once(std::vector<std::string>& sources, std::string_view source)
{
    if (std::find(sources.begin(), sources.end(), source) == sources.end())
        sources.emplace_back(source);
}

std::string write_policy(const std::vector<Directive>& directives)
{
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
    return "default-src 'self'; "
           "img-src 'self' asset: http://asset.localhost data:; "
           "style-src 'self' 'unsafe-inline'; "
           "font-src 'self' data:; "
           "connect-src ipc: http://ipc.localhost "
        + std::string(website_origin);
}

std::string policy_with_digests(std::string_view configured, std::span<const std::string_view> script_digests,
    std::span<const std::string_view> inline_digests)
{
    auto directives = parse_policy(configured);
    if (!script_digests.empty() || !inline_digests.empty()) {
        auto script_src = std::find_if(directives.begin(), directives.end(),
            [](const Directive& directive) { return directive.name == "script-src"; });
        if (script_src == directives.end())
            script_src = directives.insert(directives.end(), Directive { "script-src", {} });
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
