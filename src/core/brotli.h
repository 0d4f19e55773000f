#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace quillmere {

// Decompresses one complete Brotli stream. Corrupt or truncated data, and
// bytes after the end of the stream, give nullopt.
std::optional<std::vector<std::uint8_t>> brotli_decompress(std::span<const std::uint8_t> compressed);

}
