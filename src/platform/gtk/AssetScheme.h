#pragma once

#include <webkit2/webkit2.h>

namespace quillmere::gtk {

// Serves local files by their percent-encoded absolute path, so the rendered
// document can show the pictures beside it.
class AssetScheme {
public:
    void set_web_view(WebKitWebView* web_view) { m_web_view = web_view; }

    static void handle(WebKitURISchemeRequest* request, gpointer self);

private:
    WebKitWebView* m_web_view = nullptr;
};

} // namespace quillmere::gtk
