#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace quillmere::gtk {

// Find in page, as browsers offer it: Ctrl+F opens the bar, Enter and F3 or
// Ctrl+G go to the next match, with Shift to the previous one, Escape closes.
class FindBar {
public:
    explicit FindBar(WebKitWebView* web_view);

    GtkWidget* widget() const { return m_bar; }

    void open();
    void close();
    void next();
    void previous();
    bool is_open() const;

private:
    static void on_search_changed(GtkSearchEntry*, gpointer self);
    static void on_found(WebKitFindController*, guint count, gpointer self);
    static void on_counted(WebKitFindController*, guint count, gpointer self);
    static void on_failed(WebKitFindController*, gpointer self);
    void search();

    WebKitWebView* m_web_view;
    WebKitFindController* m_finder;
    GtkWidget* m_bar;
    GtkWidget* m_entry;
    GtkWidget* m_status;
    // A new text is counted once, after its first match is shown.
    bool m_count_pending = false;
};

} // namespace quillmere::gtk
