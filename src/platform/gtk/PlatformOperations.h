#pragma once

#include "core/EventHub.h"
#include "core/Permissions.h"
#include "platform/gtk/BridgeReplies.h"
#include "platform/gtk/FileWatcher.h"

#include <gtk/gtk.h>
#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

namespace quillmere::gtk {

// The window shell's own operations that the page may call: events, file
// dialogs, the default browser, the version, the window title and watching
// the open document; and open_external, the page's hand-off of a link the
// reader chose to open.
class PlatformOperations {
public:
    PlatformOperations(GtkWindow* window, EventHub& events, const Permissions& permissions, std::string version);

    // Answers through reply, at once or (dialogs, event.next) later. The
    // permission check has already passed.
    void call(std::string_view name, const nlohmann::json& arguments, Reply reply);

    // Where watch_file goes; without one the call does nothing.
    void set_file_watcher(FileWatcher* watcher) { m_watcher = watcher; }

private:
    void choose_file(GtkFileChooserAction action, const nlohmann::json& arguments, Reply reply);
    SchemeReply open_url(const nlohmann::json& arguments);
    SchemeReply open_external(const nlohmann::json& arguments);

    GtkWindow* m_window;
    EventHub& m_events;
    const Permissions& m_permissions;
    std::string m_version;
    FileWatcher* m_watcher = nullptr;
};

} // namespace quillmere::gtk
