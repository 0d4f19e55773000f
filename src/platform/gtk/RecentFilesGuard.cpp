#include "platform/gtk/RecentFilesGuard.h"

#include <string>
#include <vector>

namespace quillmere::gtk {

RecentFilesGuard::RecentFilesGuard(std::string application_name)
    : m_application_name(std::move(application_name))
    , m_class(g_type_class_ref(GTK_TYPE_RECENT_MANAGER))
    , m_signal(g_signal_lookup("changed", GTK_TYPE_RECENT_MANAGER))
    // A hook on the signal itself sees every change, whoever made the list.
    , m_hook(g_signal_add_emission_hook(m_signal, 0, on_changed, this, nullptr))
{
}

RecentFilesGuard::~RecentFilesGuard()
{
    g_signal_remove_emission_hook(m_signal, m_hook);
    // GTK writes the list a moment after it changes, and the program may end
    // before then; a change signal writes it now.
    if (m_manager && sweep())
        g_signal_emit(m_manager, m_signal, 0);
    g_type_class_unref(m_class);
}

gboolean RecentFilesGuard::on_changed(GSignalInvocationHint*, guint, const GValue* values, gpointer data)
{
    auto* self = static_cast<RecentFilesGuard*>(data);
    if (auto* manager = GTK_RECENT_MANAGER(g_value_get_object(&values[0]));
        manager == gtk_recent_manager_get_default()) {
        self->m_manager = manager;
        self->sweep();
    }
    return TRUE;
}

bool RecentFilesGuard::sweep()
{
    // Removing an entry changes the list again.
    if (m_sweeping)
        return false;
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
    return !ours.empty();
}

} // namespace quillmere::gtk
