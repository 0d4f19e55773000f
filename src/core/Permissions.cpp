#include "core/Permissions.h"

#include <algorithm>
#include <array>
#include <span>
#include <utility>

namespace quillmere {

namespace {

constexpr std::array<std::string_view, 5> host_commands = {
    "read_markdown",
    "read_binary",
    "write_file",
    "initial_file",
    "export_pdf",
};

// Only what the page calls. Everything else a window shell could offer
// (message boxes, opening local paths, moving or closing the window) stays
// refused, so a script that got into the page can do no more than the page.
constexpr std::array<std::string_view, 11> allowed_operations = {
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
    // Follows the open document so the page can show its changes.
    "watch_file",
};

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

}
