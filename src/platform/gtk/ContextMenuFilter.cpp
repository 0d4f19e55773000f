#include "platform/gtk/ContextMenuFilter.h"

#include <vector>

namespace quillmere::gtk {

ContextMenuFilter::ContextMenuFilter(WebKitWebView* web_view)
    : m_web_view(web_view)
{
    g_signal_connect(m_web_view, "context-menu", G_CALLBACK(on_context_menu), this);
}

ContextMenuFilter::~ContextMenuFilter()
{
    g_signal_handlers_disconnect_by_data(m_web_view, this);
}

bool ContextMenuFilter::keeps(WebKitContextMenuAction action)
{
    switch (action) {
    case WEBKIT_CONTEXT_MENU_ACTION_COPY:
    case WEBKIT_CONTEXT_MENU_ACTION_COPY_LINK_TO_CLIPBOARD:
    case WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL:
        return true;
    default:
        // Everything else either loads, saves, opens a window or inspects;
        // an item added by a later WebKit is refused until someone looks at it.
        return false;
    }
}

gboolean ContextMenuFilter::on_context_menu(
    WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*, gpointer)
{
    std::vector<WebKitContextMenuItem*> refused;
    for (GList* node = webkit_context_menu_get_items(menu); node; node = node->next) {
        auto* item = static_cast<WebKitContextMenuItem*>(node->data);
        if (!keeps(webkit_context_menu_item_get_stock_action(item)))
            refused.push_back(item);
    }
    // Separators go too: with two or three items left they only add gaps.
    for (auto* item : refused)
        webkit_context_menu_remove(menu, item);
    // An empty menu is not shown at all.
    return webkit_context_menu_get_n_items(menu) == 0;
}

} // namespace quillmere::gtk
