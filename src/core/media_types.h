#pragma once

#include <string_view>

namespace quillmere {

// The content type for a page asset, by the extension of its key. Text kinds
// say UTF-8 outright; module scripts are refused under any other type than
// text/javascript.
std::string_view page_asset_media_type(std::string_view key);

// The content type for a local file served to the page: pictures by their
// extension, anything else as opaque bytes. Local files are never labelled
// as HTML or script, so a document beside the Markdown file cannot be made
// to run as a page of its own.
std::string_view local_file_media_type(std::string_view path);

}
