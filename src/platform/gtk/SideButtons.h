#pragma once

#include "core/EventHub.h"

#include <gtk/gtk.h>

namespace quillmere::gtk {

// The mouse's back and forward buttons. WebKit hands them to the page as
// a button without a number, the same for both, so the host tells the page
// which one it was with a "navigate" event ("back" or "forward").
class SideButtons {
public:
    SideButtons(GtkWidget* web_view, EventHub& events);
    ~SideButtons();

    SideButtons(const SideButtons&) = delete;
    SideButtons& operator=(const SideButtons&) = delete;

private:
    static gboolean on_button_press(GtkWidget*, GdkEventButton*, gpointer self);

    GtkWidget* m_web_view;
    EventHub& m_events;
};

} // namespace quillmere::gtk
