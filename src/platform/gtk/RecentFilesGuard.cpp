#include "platform/gtk/RecentFilesGuard.h"

#include <string>
#include <vector>

namespace quillmere::gtk {

RecentFilesGuard::RecentFilesGuard(std::string application_name)
    : m_manager(gtk_recent_manager_get_default())
    , m_application_name(std::move(application_name))
{
    g_signal_connect(m_manager, "changed", G_CALLBACK(on_changed), this);
}

RecentFilesGuard::~RecentFilesGuard()
{
    g_signal_handlers_disconnect_by_data(m_manager, this);
    sweep();
    // GTK writes the list a moment after it changes, and the program may end
    // before then; a change signal writes it now.
    g_signal_emit_by_name(m_manager, "changed");
}

void RecentFilesGuard::on_changed(GtkRecentManager*, gpointer data)
{
    static_cast<RecentFilesGuard*>(data)->sweep();
}

void RecentFilesGuard::sweep()
{
    // Removing an entry changes the list again.
    if (m_sweeping)
        return;
    m_sweeping = true;
    std::vector<std::string> ours;
    GList* items = gtk_recent_manager_get_items(m_manager);
    for (GList* node = items; node; node = node->next) {
        auto* info = static_cast<GtkRecentInfo*>(node->data);
        if (!gtk_recent_info_has_application(info, m_application_name.c_str()))
            continue;
        gsize count = 0;
        gchar** applications = gtk_recent_info_get_applications(info, &count);
        g_strfreev(applications);
        // A file another program listed as well stays: removing the entry
        // would take theirs with it.
        if (count == 1)
            ours.emplace_back(gtk_recent_info_get_uri(info));
    }
    g_list_free_full(items, reinterpret_cast<GDestroyNotify>(gtk_recent_info_unref));
    for (const auto& uri : ours)
        gtk_recent_manager_remove_item(m_manager, uri.c_str(), nullptr);
    m_sweeping = false;
}

} // namespace quillmere::gtk
