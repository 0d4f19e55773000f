#include "platform/gtk/FileWatcher.h"

#include <cstdlib>

namespace quillmere::gtk {

namespace {

// Long enough to join an editor's truncate-write-close or write-rename into
// one change, short enough that the page still shows it at once.
constexpr guint quiet_milliseconds = 60;

// The file reads would reach: relative to the working folder, symbolic links
// followed. A missing file keeps its absolute name.
std::string resolve(const std::string& path)
{
    gchar* absolute = g_canonicalize_filename(path.c_str(), nullptr);
    std::string result = absolute;
    g_free(absolute);
    if (char* real = realpath(result.c_str(), nullptr)) {
        result = real;
        std::free(real);
    }
    return result;
}

}

FileWatcher::FileWatcher(EventHub& events)
    : m_events(events)
{
}

FileWatcher::~FileWatcher()
{
    stop();
}

void FileWatcher::stop()
{
    if (m_timer != 0) {
        g_source_remove(m_timer);
        m_timer = 0;
    }
    if (m_monitor) {
        g_signal_handlers_disconnect_by_data(m_monitor.get(), this);
        g_file_monitor_cancel(m_monitor.get());
        m_monitor.reset();
    }
    m_page_path.clear();
    m_target.clear();
}

void FileWatcher::watch(const std::string& path)
{
    stop();
    if (path.empty())
        return;
    m_page_path = path;
    m_target = resolve(path);
    gchar* folder_name = g_path_get_dirname(m_target.c_str());
    auto folder = GObjectPtr<GFile>::adopt(g_file_new_for_path(folder_name));
    g_free(folder_name);
    // A folder that cannot be watched (gone, not readable, a pseudo file
    // system) only means no live updates; reading still works.
    m_monitor = GObjectPtr<GFileMonitor>::adopt(
        g_file_monitor_directory(folder.get(), G_FILE_MONITOR_WATCH_MOVES, nullptr, nullptr));
    if (!m_monitor)
        return;
    g_file_monitor_set_rate_limit(m_monitor.get(), static_cast<gint>(quiet_milliseconds));
    g_signal_connect(m_monitor.get(), "changed", G_CALLBACK(on_changed), this);
}

bool FileWatcher::concerns(GFile* file) const
{
    if (!file)
        return false;
    gchar* name = g_file_get_path(file);
    bool same = name && m_target == name;
    g_free(name);
    return same;
}

void FileWatcher::on_changed(GFileMonitor*, GFile* file, GFile* other, GFileMonitorEvent event, gpointer data)
{
    auto* self = static_cast<FileWatcher*>(data);
    switch (event) {
    case G_FILE_MONITOR_EVENT_CHANGED:
    case G_FILE_MONITOR_EVENT_CHANGES_DONE_HINT:
    case G_FILE_MONITOR_EVENT_CREATED:
    case G_FILE_MONITOR_EVENT_DELETED:
    case G_FILE_MONITOR_EVENT_ATTRIBUTE_CHANGED:
    case G_FILE_MONITOR_EVENT_MOVED_IN:
    case G_FILE_MONITOR_EVENT_MOVED_OUT:
    case G_FILE_MONITOR_EVENT_RENAMED:
        break;
    default:
        return;
    }
    // A rename names the document either as its old name (moved away) or as
    // its new one (a new file renamed over it).
    if (!self->concerns(file) && !self->concerns(other))
        return;
    if (self->m_timer != 0)
        g_source_remove(self->m_timer);
    self->m_timer = g_timeout_add(quiet_milliseconds, on_quiet, self);
}

gboolean FileWatcher::on_quiet(gpointer data)
{
    auto* self = static_cast<FileWatcher*>(data);
    self->m_timer = 0;
    bool exists = g_file_test(self->m_target.c_str(), G_FILE_TEST_EXISTS);
    nlohmann::ordered_json payload = { { "path", self->m_page_path }, { "exists", exists } };
    self->m_events.emit("file-changed", payload);
    return G_SOURCE_REMOVE;
}

} // namespace quillmere::gtk
