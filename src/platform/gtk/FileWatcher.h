#pragma once

#include "core/EventHub.h"
#include "platform/gtk/GObjectPtr.h"

#include <gio/gio.h>

#include <string>

namespace quillmere::gtk {

// Watches the one document the page shows and tells the page when it
// changed ("file-changed" with {path, exists}). The folder is watched rather
// than the file, so that editors that write a new file and rename it over
// the old one are seen as well as those that write in place. A burst of
// writes becomes one event after a short quiet time.
class FileWatcher {
public:
    explicit FileWatcher(EventHub& events);
    ~FileWatcher();

    FileWatcher(const FileWatcher&) = delete;
    FileWatcher& operator=(const FileWatcher&) = delete;

    // Starts watching path (as the page named it) and stops watching the file
    // before; an empty path only stops.
    void watch(const std::string& path);
    void stop();

private:
    static void on_changed(GFileMonitor*, GFile* file, GFile* other, GFileMonitorEvent event, gpointer self);
    static gboolean on_quiet(gpointer self);
    bool concerns(GFile* file) const;

    EventHub& m_events;
    GObjectPtr<GFileMonitor> m_monitor;
    // The name the page knows and the file it resolves to.
    std::string m_page_path;
    std::string m_target;
    guint m_timer = 0;
};

} // namespace quillmere::gtk
