#pragma once

#include <webkit2/webkit2.h>

namespace quillmere::gtk {

// Trims the web view's own right-click menu to items that neither load nor
// save anything: the browser's defaults would fetch a link into the home
// folder, replace the page or open windows the viewer cannot show.
class ContextMenuFilter {
public:
    explicit ContextMenuFilter(WebKitWebView* web_view);
    ~ContextMenuFilter();

    ContextMenuFilter(const ContextMenuFilter&) = delete;
    ContextMenuFilter& operator=(const ContextMenuFilter&) = delete;

    static bool keeps(WebKitContextMenuAction action);

private:
    static gboolean on_context_menu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, gpointer);

    WebKitWebView* m_web_view;
};

} // namespace quillmere::gtk
