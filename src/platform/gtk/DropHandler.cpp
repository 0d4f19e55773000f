/*
 * Turns files dragged onto the web view into drag-enter, drag-over, drag-leave and drag-drop
 * events. Drags without a text/uri-list target are left to WebKit. The handlers share m_entered,
 * m_paths and m_drop_waiting. Paths arrive only in drag-data-received. A drop that comes before
 * any paths asks for them and is delivered when they arrive. deliver_drop resets this state after
 * each drop.
 */
#include "platform/gtk/DropHandler.h"

namespace quillmere::gtk {

static GdkAtom uri_list_atom()
{
    return gdk_atom_intern_static_string("text/uri-list");
}

static bool offers_files(GdkDragContext* context)
{
    for (GList* item = gdk_drag_context_list_targets(context); item; item = item->next) {
        // Atoms are interned, so comparing them by identity is enough.
        if (GDK_POINTER_TO_ATOM(item->data) == uri_list_atom())
            return true;
    }
    return false;
}

DropHandler::DropHandler(GtkWidget* web_view, EventHub& events)
    : m_web_view(web_view)
    , m_events(events)
{
    // Connected before WebKit's own class handlers, so a file drop can be
    // stopped before WebKit turns it into a navigation.
    g_signal_connect(web_view, "drag-motion", G_CALLBACK(on_drag_motion), this);
    g_signal_connect(web_view, "drag-leave", G_CALLBACK(on_drag_leave), this);
    g_signal_connect(web_view, "drag-drop", G_CALLBACK(on_drag_drop), this);
    g_signal_connect(web_view, "drag-data-received", G_CALLBACK(on_drag_data_received), this);
}

DropHandler::~DropHandler()
{
    // A pending idle check would otherwise run on a destroyed handler.
    if (m_leave_source)
        g_source_remove(m_leave_source);
    g_signal_handlers_disconnect_by_data(m_web_view, this);
}

nlohmann::ordered_json DropHandler::position() const
{
    // The page gets physical pixels.
    gint scale = gtk_widget_get_scale_factor(m_web_view);
    // For example, at scale 2 a pointer at x = 100 is reported as 200.
    return { { "x", m_x * scale }, { "y", m_y * scale } };
}

gboolean DropHandler::on_drag_motion(GtkWidget*, GdkDragContext* context, gint x, gint y, guint, gpointer data)
{
    auto& self = *static_cast<DropHandler*>(data);
    // Returning FALSE lets WebKit handle the motion as usual.
    if (!offers_files(context))
        return FALSE;
    self.m_x = x;
    self.m_y = y;
    // drag-over is sent only after drag-enter, which needs the path list first.
    if (self.m_entered)
        self.m_events.emit("drag-over", { { "position", self.position() } });
    return FALSE;
}

void DropHandler::on_drag_leave(GtkWidget*, GdkDragContext*, guint, gpointer data)
{
    auto& self = *static_cast<DropHandler*>(data);
    if (!self.m_entered || self.m_leave_source)
        return;
    // GTK sends "drag-leave" just before "drag-drop" too; decide once the
    // main loop is idle whether it was a real leave.
    self.m_leave_source = g_idle_add(
        [](gpointer data) -> gboolean {
            auto& self = *static_cast<DropHandler*>(data);
            self.m_leave_source = 0;
            // A drop still waiting for its data means this leave came just before the drop, so the
            // drag state is kept.
            if (self.m_entered && !self.m_drop_waiting) {
                self.m_entered = false;
                self.m_paths.clear();
                self.m_events.emit("drag-leave", nullptr);
            }
            return G_SOURCE_REMOVE;
        },
        &self);
}

gboolean DropHandler::on_drag_drop(
    GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time, gpointer data)
{
    auto& self = *static_cast<DropHandler*>(data);
    if (!offers_files(context))
        return FALSE;
    self.m_x = x;
    self.m_y = y;
    // Stopping emission keeps WebKit from handling the drop as a navigation.
    g_signal_stop_emission_by_name(widget, "drag-drop");
    // If the paths are already known the drop is delivered now; otherwise the URI list is
    // requested and the drop is delivered in on_drag_data_received.
    if (self.m_entered && !self.m_paths.empty()) {
        self.deliver_drop(context, time);
    } else {
        self.m_drop_waiting = true;
        gtk_drag_get_data(widget, context, uri_list_atom(), time);
    }
    return TRUE;
}

void DropHandler::on_drag_data_received(
    GtkWidget*, GdkDragContext* context, gint x, gint y, GtkSelectionData* selection, guint, guint time, gpointer data)
{
    auto& self = *static_cast<DropHandler*>(data);
    if (gtk_selection_data_get_target(selection) != uri_list_atom())
        return;
    std::vector<std::string> paths;
    if (gchar** uris = gtk_selection_data_get_uris(selection)) {
        for (gchar** uri = uris; *uri; ++uri) {
            // URIs that are not local files are skipped, and so are names that cannot be turned
            // into UTF-8.
            gchar* filename = g_filename_from_uri(*uri, nullptr, nullptr);
            if (!filename)
                continue;
            if (gchar* text = g_filename_to_utf8(filename, -1, nullptr, nullptr, nullptr)) {
                paths.emplace_back(text);
                g_free(text);
            }
            g_free(filename);
        }
        g_strfreev(uris);
    }
    self.m_x = x;
    self.m_y = y;
    // Each delivery replaces the earlier list and does not add to it.
    self.m_paths = std::move(paths);
    if (!self.m_entered) {
        self.m_entered = true;
        self.m_events.emit("drag-enter", { { "paths", self.m_paths }, { "position", self.position() } });
    }
    if (self.m_drop_waiting) {
        // This data answers our own request at drop time; WebKit has no use for it.
        g_signal_stop_emission_by_name(self.m_web_view, "drag-data-received");
        self.deliver_drop(context, time);
    }
}

void DropHandler::deliver_drop(GdkDragContext* context, guint time)
{
    m_events.emit("drag-drop", { { "paths", m_paths }, { "position", position() } });
    // Tells the source the drop succeeded and that it must not delete the original.
    gtk_drag_finish(context, TRUE, FALSE, time);
    m_paths.clear();
    m_entered = false;
    m_drop_waiting = false;
}

} // namespace quillmere::gtk
