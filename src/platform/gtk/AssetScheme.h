#pragma once

#include <webkit2/webkit2.h>

namespace quillmere::gtk {

// Serves local files by their percent-encoded absolute path, so the rendered
// document can show the pictures beside it. Files are read on a worker
// thread and the request is finished back on the main thread, so a slow,
// huge or endless file never stops the window from answering.
class AssetScheme {
public:
    void set_web_view(WebKitWebView* web_view) { m_web_view = web_view; }

    static void handle(WebKitURISchemeRequest* request, gpointer self);

private:
    WebKitWebView* m_web_view = nullptr;
};

} // namespace quillmere::gtk
