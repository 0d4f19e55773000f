#include "core/Permissions.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <span>
#include <utility>

namespace quillmere {

namespace {

constexpr std::array<std::string_view, 6> host_commands = {
    "read_markdown",
    "read_binary",
    "write_file",
    "initial_file",
    "export_pdf",
    "pdf_page",
};

// Only what the page calls. Everything else a window shell could offer
// (message boxes, opening local paths, moving or closing the window) stays
// refused, so a script that got into the page can do no more than the page.
constexpr std::array<std::string_view, 12> allowed_operations = {
    "event.listen",
    "event.unlisten",
    "event.next",
    "event.emit",
    "event.emit_to",
    "window.set_title",
    "app.version",
    "dialog.open",
    "dialog.save",
    "opener.open_url",
    "open_external",
    // Follows the open document so the page can show its changes.
    "watch_file",
};

// The scheme of url in lower case, or empty when it has none.
std::string scheme_of(std::string_view url)
{
    auto colon = url.find(':');
    if (colon == std::string_view::npos || colon == 0)
        return {};
    std::string scheme;
    for (char c : url.substr(0, colon)) {
        auto byte = static_cast<unsigned char>(c);
        if (!std::isalnum(byte) && c != '+' && c != '-' && c != '.')
            return {};
        scheme += static_cast<char>(std::tolower(byte));
    }
    return std::isalpha(static_cast<unsigned char>(scheme[0])) ? scheme : std::string();
}

// Spaces and control characters never belong in an address handed to another
// program: a handler could split or misread it.
bool has_unsafe_characters(std::string_view url)
{
    return std::any_of(url.begin(), url.end(), [](char c) {
        auto byte = static_cast<unsigned char>(c);
        return byte <= 0x20 || byte == 0x7f;
    });
}

bool contains(std::span<const std::string_view> names, std::string_view name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

}

Permissions::Permissions(std::string website_origin)
    : m_open_url_pattern(std::move(website_origin) + "/*")
{
}

std::optional<std::string> Permissions::check(std::string_view operation) const
{
    if (contains(host_commands, operation) || contains(allowed_operations, operation))
        return std::nullopt;
    return "Command " + std::string(operation) + " not allowed by ACL";
}

std::optional<std::string> Permissions::check_open_url(std::string_view url) const
{
    if (glob_match(m_open_url_pattern, url))
        return std::nullopt;
    return "Not allowed to open url " + std::string(url);
}

std::optional<std::string> Permissions::check_open_external(std::string_view url) const
{
    auto refusal = "Not allowed to open url " + std::string(url);
    if (url.size() > 8192 || has_unsafe_characters(url))
        return refusal;
    auto scheme = scheme_of(url);
    if (scheme.empty())
        return refusal;
    auto rest = url.substr(scheme.size() + 1);
    if (scheme == "http" || scheme == "https") {
        // A web address names its host: "https:foo" or "https:///x" would be
        // guessed at by the handler.
        if (!rest.starts_with("//") || rest.size() == 2 || rest[2] == '/' || rest[2] == '?' || rest[2] == '#')
            return refusal;
        return std::nullopt;
    }
    if (scheme == "mailto" && !rest.empty())
        return std::nullopt;
    return refusal;
}

}
