#pragma once

#include "core/AssetTable.h"

#include <brotli/encode.h>

#include <cstdint>
#include <list>
#include <map>
#include <optional>
#include <span>
#include <string>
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

// A small page table built the way the real one is: Brotli values under "/"
// keys, with two script digests. The compressor is the caller's, so that a
// test and a fuzz target each report a failing encoder in their own way.
class FixturePage {
public:
    using Compressor = std::vector<std::uint8_t> (*)(std::string_view);

    explicit FixturePage(Compressor compress)
        : m_compress(compress)
    {
    }

    void add(std::string key, std::vector<std::uint8_t> value)
    {
        m_keys.push_back(std::move(key));
        m_values.push_back(std::move(value));
        m_entries.push_back({ m_keys.back(), m_values.back().data(), m_values.back().size() });
    }

    void add_plain(std::string key, std::string plain)
    {
        add(key, m_compress(plain));
        m_plain.emplace(std::move(key), std::move(plain));
    }

    quillmere::PageAssets assets() const { return { m_entries, m_digests }; }
    std::span<const std::string_view> digests() const { return m_digests; }

    // The content of an entry added as plain text, or nullptr.
    const std::string* plain(const std::string& key) const
    {
        const auto found = m_plain.find(key);
        return found == m_plain.end() ? nullptr : &found->second;
    }

private:
    Compressor m_compress;
    // Lists keep the keys and values in place while the entries point at them.
    std::list<std::string> m_keys;
    std::list<std::vector<std::uint8_t>> m_values;
    std::vector<quillmere::AssetEntry> m_entries;
    std::map<std::string, std::string> m_plain;
    std::vector<std::string_view> m_digests = { "'sha256-page='", "'sha256-export='" };
};
