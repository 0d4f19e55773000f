#include "platform/gtk/SideButtons.h"

namespace quillmere::gtk {

// X11 and Wayland number the side buttons 8 (back) and 9 (forward).
constexpr guint back_button = 8;
constexpr guint forward_button = 9;

SideButtons::SideButtons(GtkWidget* web_view, EventHub& events)
    : m_web_view(web_view)
    , m_events(events)
{
    // Connected before the web view's own handler runs, so the press never
    // reaches the page as an anonymous click.
    g_signal_connect(m_web_view, "button-press-event", G_CALLBACK(on_button_press), this);
}

SideButtons::~SideButtons()
{
    g_signal_handlers_disconnect_by_data(m_web_view, this);
}

gboolean SideButtons::on_button_press(GtkWidget*, GdkEventButton* event, gpointer data)
{
    auto& self = *static_cast<SideButtons*>(data);
    if (event->type != GDK_BUTTON_PRESS)
        return event->button == back_button || event->button == forward_button;
    if (event->button == back_button) {
        self.m_events.emit("navigate", "back");
        return TRUE;
    }
    if (event->button == forward_button) {
        self.m_events.emit("navigate", "forward");
        return TRUE;
    }
    return FALSE;
}

} // namespace quillmere::gtk
