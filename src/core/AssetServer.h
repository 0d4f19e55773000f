#pragma once

#include "core/PageAssets.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillmere {

// One answer under the page origin.
struct ServedAsset {
    // False only when not even the root document can be served, which means
    // the build embedded a broken table; the caller answers 404.
    bool found = true;
    std::string key;
    std::string content_type;
    std::vector<std::uint8_t> body;
    // The Content-Security-Policy header, for HTML and script answers: a
    // worker runs under the policy sent with its own script, not the page's.
    std::optional<std::string> policy;
};

// Serves the embedded page. Any path without an entry falls back to the root
// document, so the page answers every path of its origin. Nothing is cached:
// each request decompresses its asset afresh.
class AssetServer {
public:
    AssetServer(const PageAssets& assets, std::string configured_policy);

    // `url_path_and_query` is the URL after the origin, still percent-encoded;
    // a query or fragment is ignored.
    ServedAsset serve(std::string_view url_path_and_query) const;

private:
    std::optional<std::vector<std::uint8_t>> decompressed(std::string_view key) const;

    std::map<std::string_view, const AssetEntry*, std::less<>> m_entries;
    std::string m_policy;
};

}
