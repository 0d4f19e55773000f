/*
 * Maps a path or asset key to a content type by its extension. extension_of takes the text after
 * the last dot of the last path part and lower-cases it, and look_up scans one of two fixed tables
 * for that text. Page assets and local files each have their own table, and an extension that the
 * chosen table lacks gets opaque bytes.
 */
#include "core/media_types.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <span>
#include <string>
#include <utility>

namespace quillmere {

namespace {

using TypeTable = std::span<const std::pair<std::string_view, std::string_view>>;

// The answer for every extension a table lacks, including the empty one of a name with no dot.
constexpr std::string_view opaque_bytes = "application/octet-stream";

constexpr std::array<std::pair<std::string_view, std::string_view>, 14> page_asset_types = { {
    { "html", "text/html; charset=utf-8" },
    { "js", "text/javascript; charset=utf-8" },
    { "mjs", "text/javascript; charset=utf-8" },
    { "css", "text/css; charset=utf-8" },
    { "json", "application/json" },
    { "txt", "text/plain; charset=utf-8" },
    { "png", "image/png" },
    { "svg", "image/svg+xml" },
    { "ico", "image/x-icon" },
    { "woff2", "font/woff2" },
    { "woff", "font/woff" },
    { "ttf", "font/ttf" },
    { "otf", "font/otf" },
    { "wasm", "application/wasm" },
} };

constexpr std::array<std::pair<std::string_view, std::string_view>, 15> local_file_types = { {
    { "png", "image/png" },
    { "apng", "image/apng" },
    { "jpg", "image/jpeg" },
    { "jpeg", "image/jpeg" },
    { "jpe", "image/jpeg" },
    { "jfif", "image/jpeg" },
    { "gif", "image/gif" },
    { "webp", "image/webp" },
    { "svg", "image/svg+xml" },
    { "bmp", "image/bmp" },
    { "ico", "image/x-icon" },
    { "cur", "image/x-icon" },
    { "avif", "image/avif" },
    { "tif", "image/tiff" },
    { "tiff", "image/tiff" },
} };

// The text after the last "." of the last path part, lower-cased.
std::string extension_of(std::string_view path)
{
    // Both slash kinds end a path part, so a dot in a folder name is never taken: for
    // "dir.v2\notes" the name is "notes" and the extension is empty.
    const auto name_start = path.find_last_of("/\\");
    const auto name = name_start == std::string_view::npos ? path : path.substr(name_start + 1);
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos)
        return {};
    std::string extension(name.substr(dot + 1));
    // Casting through unsigned char keeps bytes above 0x7F from reaching tolower as negative
    // values; "Photo.JPG" gives "jpg".
    std::transform(extension.begin(), extension.end(), extension.begin(),
        [](unsigned char character) { return static_cast<char>(std::tolower(character)); });
    return extension;
}

std::string_view look_up(TypeTable table, std::string_view path)
{
    const std::string extension = extension_of(path);
    // A linear scan where the first match wins; no key repeats within either table.
    for (const auto& [known, type] : table) {
        if (known == extension)
            return type;
    }
    return opaque_bytes;
}

}

std::string_view page_asset_media_type(std::string_view key)
{
    return look_up(page_asset_types, key);
}

std::string_view local_file_media_type(std::string_view path)
{
    return look_up(local_file_types, path);
}

}
