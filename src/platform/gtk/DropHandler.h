#pragma once

#include "core/EventHub.h"

#include <gtk/gtk.h>

#include <string>
#include <vector>

namespace quillmere::gtk {

// Turns files dropped onto the web view into "drag-…" events for the page;
// without it WebKit would navigate the window to the dropped file.
class DropHandler {
public:
    DropHandler(GtkWidget* web_view, EventHub& events);
    ~DropHandler();

    DropHandler(const DropHandler&) = delete;
    DropHandler& operator=(const DropHandler&) = delete;

private:
    static gboolean on_drag_motion(GtkWidget*, GdkDragContext*, gint x, gint y, guint time, gpointer self);
    static void on_drag_leave(GtkWidget*, GdkDragContext*, guint time, gpointer self);
    static gboolean on_drag_drop(GtkWidget*, GdkDragContext*, gint x, gint y, guint time, gpointer self);
    static void on_drag_data_received(
        GtkWidget*, GdkDragContext*, gint x, gint y, GtkSelectionData*, guint info, guint time, gpointer self);

    void deliver_drop(GdkDragContext* context, guint time);
    nlohmann::ordered_json position() const;

    GtkWidget* m_web_view;
    EventHub& m_events;
    std::vector<std::string> m_paths;
    bool m_entered = false;
    bool m_drop_waiting = false;
    bool m_leave_scheduled = false;
    gint m_x = 0;
    gint m_y = 0;
    guint m_leave_source = 0;
};

} // namespace quillmere::gtk
