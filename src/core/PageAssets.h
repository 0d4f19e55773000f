#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace quillmere {

// One file of the page, Brotli-compressed. The key is its path under the
// page origin and starts with "/".
struct AssetEntry {
    std::string_view key;
    const std::uint8_t* data;
    std::size_t size;
};

// The page as the build embedded it. The script digests ('sha256-…') are
// those of the page script, the exporter module and the render worker, in
// that order; the root document holds no inline script, so there is no table
// for those.
struct PageAssets {
    std::span<const AssetEntry> entries;
    std::span<const std::string_view> script_digests;
};

}
