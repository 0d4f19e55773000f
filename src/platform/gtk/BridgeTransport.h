#pragma once

#include "core/Bridge.h"
#include "core/Permissions.h"
#include "platform/gtk/PlatformOperations.h"

#include <webkit2/webkit2.h>

#include <string>

namespace quillmere::gtk {

// The bridge on the wire: POST requests to the `ipc` scheme from the page in
// the main window, answered with JSON or raw bytes.
class BridgeTransport {
public:
    BridgeTransport(CommandHandler& commands, const Permissions& permissions, PlatformOperations& platform,
        std::string page_origin);

    // Only requests made by this web view are answered.
    void set_web_view(WebKitWebView* web_view) { m_web_view = web_view; }

    static void handle(WebKitURISchemeRequest* request, gpointer self);

private:
    void on_request(WebKitURISchemeRequest* request);

    CommandHandler& m_commands;
    const Permissions& m_permissions;
    PlatformOperations& m_platform;
    std::string m_page_origin;
    WebKitWebView* m_web_view = nullptr;
};

} // namespace quillmere::gtk
