#include "platform/gtk/FindBar.h"

#include <string>

namespace quillmere::gtk {

static constexpr guint find_options = WEBKIT_FIND_OPTIONS_CASE_INSENSITIVE | WEBKIT_FIND_OPTIONS_WRAP_AROUND;
// WebKit marks up to this many matches when it finds one; marking all of a
// thousand matches in a large document held the page for minutes.
static constexpr guint marked_matches = 1;
// Counting runs on the page's thread too, so it stops here.
static constexpr guint counted_matches = 1000;
// Counting reads the whole document, so it waits until typing pauses.
static constexpr guint count_delay_ms = 250;

FindBar::FindBar(WebKitWebView* web_view)
    : m_web_view(web_view)
    , m_finder(webkit_web_view_get_find_controller(web_view))
{
    m_bar = gtk_search_bar_new();
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    m_entry = gtk_search_entry_new();
    gtk_entry_set_width_chars(GTK_ENTRY(m_entry), 30);
    gtk_entry_set_placeholder_text(GTK_ENTRY(m_entry), "Find in document");
    GtkWidget* previous = gtk_button_new_from_icon_name("go-up-symbolic", GTK_ICON_SIZE_BUTTON);
    gtk_widget_set_tooltip_text(previous, "Previous match (Shift+Enter)");
    GtkWidget* next = gtk_button_new_from_icon_name("go-down-symbolic", GTK_ICON_SIZE_BUTTON);
    gtk_widget_set_tooltip_text(next, "Next match (Enter)");
    m_status = gtk_label_new("");
    gtk_box_pack_start(GTK_BOX(box), m_entry, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), previous, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), next, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), m_status, FALSE, FALSE, 0);
    gtk_container_add(GTK_CONTAINER(m_bar), box);
    gtk_search_bar_connect_entry(GTK_SEARCH_BAR(m_bar), GTK_ENTRY(m_entry));
    gtk_search_bar_set_show_close_button(GTK_SEARCH_BAR(m_bar), TRUE);

    // The entry's own "search-changed" comes 150 ms after each key; the first
    // match is cheap, so each change searches at once.
    g_signal_connect(m_entry, "changed", G_CALLBACK(on_text_changed), this);
    g_signal_connect_swapped(m_entry, "activate", G_CALLBACK(+[](FindBar* self) { self->next(); }), this);
    g_signal_connect_swapped(m_entry, "next-match", G_CALLBACK(+[](FindBar* self) { self->next(); }), this);
    g_signal_connect_swapped(m_entry, "previous-match", G_CALLBACK(+[](FindBar* self) { self->previous(); }), this);
    g_signal_connect_swapped(m_entry, "stop-search", G_CALLBACK(+[](FindBar* self) { self->close(); }), this);
    g_signal_connect_swapped(next, "clicked", G_CALLBACK(+[](FindBar* self) { self->next(); }), this);
    g_signal_connect_swapped(previous, "clicked", G_CALLBACK(+[](FindBar* self) { self->previous(); }), this);
    g_signal_connect(m_finder, "found-text", G_CALLBACK(on_found), this);
    g_signal_connect(m_finder, "counted-matches", G_CALLBACK(on_counted), this);
    g_signal_connect(m_finder, "failed-to-find-text", G_CALLBACK(on_failed), this);
    g_signal_connect_swapped(m_bar, "notify::search-mode-enabled", G_CALLBACK(+[](FindBar* self) {
        if (!self->is_open()) {
            self->cancel_count();
            webkit_find_controller_search_finish(self->m_finder);
            gtk_label_set_text(GTK_LABEL(self->m_status), "");
            gtk_widget_grab_focus(GTK_WIDGET(self->m_web_view));
        }
    }),
        this);
}

FindBar::~FindBar()
{
    cancel_count();
}

void FindBar::cancel_count()
{
    if (m_count_source != 0)
        g_source_remove(m_count_source);
    m_count_source = 0;
}

bool FindBar::is_open() const
{
    return gtk_search_bar_get_search_mode(GTK_SEARCH_BAR(m_bar));
}

void FindBar::open()
{
    gtk_search_bar_set_search_mode(GTK_SEARCH_BAR(m_bar), TRUE);
    gtk_widget_grab_focus(m_entry);
    gtk_editable_select_region(GTK_EDITABLE(m_entry), 0, -1);
    search();
}

void FindBar::close()
{
    gtk_search_bar_set_search_mode(GTK_SEARCH_BAR(m_bar), FALSE);
}

void FindBar::search()
{
    cancel_count();
    const char* text = gtk_entry_get_text(GTK_ENTRY(m_entry));
    if (!text || !*text) {
        webkit_find_controller_search_finish(m_finder);
        gtk_label_set_text(GTK_LABEL(m_status), "");
        return;
    }
    // The first match comes first; the count, which reads the whole
    // document, follows once it is shown.
    m_count_pending = true;
    webkit_find_controller_search(m_finder, text, find_options, marked_matches);
}

void FindBar::next()
{
    if (!is_open())
        return open();
    webkit_find_controller_search_next(m_finder);
}

void FindBar::previous()
{
    if (!is_open())
        return open();
    webkit_find_controller_search_previous(m_finder);
}

void FindBar::on_text_changed(GtkEditable*, gpointer self)
{
    static_cast<FindBar*>(self)->search();
}

void FindBar::on_found(WebKitFindController*, guint, gpointer data)
{
    // The count always reads the controller's current text, which is the
    // latest search's even when this answer is an earlier one's.
    auto* self = static_cast<FindBar*>(data);
    if (!self->m_count_pending)
        return;
    self->m_count_pending = false;
    self->cancel_count();
    self->m_count_source = g_timeout_add(
        count_delay_ms,
        +[](gpointer data) -> gboolean {
            auto* bar = static_cast<FindBar*>(data);
            bar->m_count_source = 0;
            webkit_find_controller_count_matches(
                bar->m_finder, webkit_find_controller_get_search_text(bar->m_finder), find_options, counted_matches);
            return G_SOURCE_REMOVE;
        },
        self);
}

void FindBar::on_counted(WebKitFindController*, guint count, gpointer self)
{
    // WebKit reports G_MAXUINT when there are more matches than it counted.
    std::string text;
    if (count > counted_matches)
        text = "More than " + std::to_string(counted_matches) + " matches";
    else if (count == 0)
        text = "No matches";
    else
        text = count == 1 ? std::string("1 match") : std::to_string(count) + " matches";
    gtk_label_set_text(GTK_LABEL(static_cast<FindBar*>(self)->m_status), text.c_str());
}

void FindBar::on_failed(WebKitFindController*, gpointer self)
{
    // Searches run as the user types, so this may answer an earlier text: a
    // match of the current one still gets counted, and the count says the last word.
    gtk_label_set_text(GTK_LABEL(static_cast<FindBar*>(self)->m_status), "No matches");
}

} // namespace quillmere::gtk
