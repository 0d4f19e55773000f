#pragma once

#include "core/AssetServer.h"

#include <webkit2/webkit2.h>

namespace quillmere::gtk {

// Serves the embedded page under its own scheme, with the content policy on
// every HTML answer.
class PageScheme {
public:
    explicit PageScheme(const AssetServer& assets);

    static void handle(WebKitURISchemeRequest* request, gpointer self);

private:
    const AssetServer& m_assets;
};

} // namespace quillmere::gtk
