#include "core/AssetServer.h"

#include "core/ContentPolicy.h"
#include "core/brotli.h"
#include "core/media_types.h"
#include "core/percent.h"
#include "core/utf8.h"

#include <array>

namespace quillmere {

namespace {

constexpr std::string_view root_document = "index.html";

// The asset path a request names, before any fallback: without query and
// fragment, one trailing "/" dropped, decoded, without its leading "/".
std::string asset_path_of(std::string_view url_path_and_query)
{
    auto path = url_path_and_query.substr(0, url_path_and_query.find_first_of("?#"));
    if (path.ends_with('/'))
        path.remove_suffix(1);
    std::string decoded = decode_utf8_lossy(percent_decode_lenient(path));
    if (decoded.empty())
        return std::string(root_document);
    if (decoded.starts_with('/'))
        decoded.erase(0, 1);
    return decoded;
}

}

AssetServer::AssetServer(const PageAssets& assets, std::string configured_policy)
    // The digests are fixed at build time, so the policy is too.
    : m_policy(policy_with_digests(configured_policy, assets.script_digests, std::span<const std::string_view>()))
{
    for (const auto& entry : assets.entries)
        m_entries.emplace(entry.key, &entry);
}

std::optional<std::vector<std::uint8_t>> AssetServer::decompressed(std::string_view key) const
{
    const auto found = m_entries.find(key);
    if (found == m_entries.end())
        return std::nullopt;
    const AssetEntry& entry = *found->second;
    return brotli_decompress(std::span<const std::uint8_t>(entry.data, entry.size));
}

ServedAsset AssetServer::serve(std::string_view url_path_and_query) const
{
    // Appending to a named string instead of "/" + path also keeps GCC 12
    // from a false -Wrestrict warning (GCC bug 105329).
    std::string key = "/";
    key += asset_path_of(url_path_and_query);
    std::string root_key = "/";
    root_key += root_document;
    const std::array<std::string, 4> candidates = { key, key + ".html", key + "/index.html", root_key };

    // An entry that does not decompress counts as missing; the next
    // candidate is tried, down to the root document.
    for (const auto& key : candidates) {
        auto body = decompressed(key);
        if (!body)
            continue;
        ServedAsset asset;
        asset.key = key;
        asset.content_type = std::string(page_asset_media_type(key));
        asset.body = std::move(*body);
        if (key.ends_with(".html") || key.ends_with(".js"))
            asset.policy = m_policy;
        return asset;
    }

    ServedAsset missing;
    missing.found = false;
    missing.content_type = "text/plain; charset=utf-8";
    return missing;
}

}
