#pragma once

#include <brotli/encode.h>

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

// Compresses fixture bytes the way the page build does, for tests and fuzz
// targets that build a page table of their own.
inline std::optional<std::vector<std::uint8_t>> brotli_compress(std::string_view plain)
{
    std::vector<std::uint8_t> compressed(BrotliEncoderMaxCompressedSize(plain.size()));
    std::size_t size = compressed.size();
    if (!BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, plain.size(),
            reinterpret_cast<const std::uint8_t*>(plain.data()), &size, compressed.data()))
        return std::nullopt;
    compressed.resize(size);
    return compressed;
}
