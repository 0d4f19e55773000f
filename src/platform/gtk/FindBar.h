#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace quillmere::gtk {

// Find in page, as browsers offer it: Ctrl+F opens the bar, Enter and F3 or
// Ctrl+G go to the next match, with Shift to the previous one, Escape closes.
class FindBar {
public:
    explicit FindBar(WebKitWebView* web_view);
    ~FindBar();
    FindBar(FindBar const&) = delete;
    FindBar& operator=(FindBar const&) = delete;

    GtkWidget* widget() const { return m_bar; }

    void open();
    void close();
    void next();
    void previous();
    bool is_open() const;

private:
    static void on_text_changed(GtkEditable*, gpointer self);
    static void on_found(WebKitFindController*, guint count, gpointer self);
    static void on_counted(WebKitFindController*, guint count, gpointer self);
    static void on_failed(WebKitFindController*, gpointer self);
    void search();
    void cancel_count();

    WebKitWebView* m_web_view;
    WebKitFindController* m_finder;
    GtkWidget* m_bar;
    GtkWidget* m_entry;
    GtkWidget* m_status;
    // A new text is counted once, after its first match is shown and the
    // text has stayed the same for a moment.
    bool m_count_pending = false;
    guint m_count_source = 0;
};

} // namespace quillmere::gtk
