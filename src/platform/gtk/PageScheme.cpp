/*
 * Answers WebKit requests for the page's own scheme from the asset server: handle recovers the
 * PageScheme from the user-data pointer, serves the request path and finishes with the asset's
 * body, type, policy and nosniff headers, or with a plain-text 404 or 500.
 */
#include "platform/gtk/PageScheme.h"

#include "platform/gtk/SchemeReply.h"

namespace quillmere::gtk {

PageScheme::PageScheme(const AssetServer& assets)
    : m_assets(assets)
{
}

void PageScheme::handle(WebKitURISchemeRequest* request, gpointer self)
{
    try {
        const char* path = webkit_uri_scheme_request_get_path(request);
        // A request with no path is served as the root.
        auto asset = static_cast<PageScheme*>(self)->m_assets.serve(path ? path : "/");
        if (!asset.found) {
            finish_request(request, SchemeReply::text(404, "not found"));
            return;
        }
        SchemeReply reply;
        reply.content_type = asset.content_type;
        reply.body = std::move(asset.body);
        if (asset.policy)
            reply.headers.emplace_back("Content-Security-Policy", *asset.policy);
        reply.headers.emplace_back("X-Content-Type-Options", "nosniff");
        finish_request(request, std::move(reply));
    } catch (...) {
        finish_request(request, SchemeReply::text(500, "the page could not be served"));
    }
}

} // namespace quillmere::gtk
