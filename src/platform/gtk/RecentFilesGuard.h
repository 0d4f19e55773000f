#pragma once

#include <gtk/gtk.h>

#include <string>

namespace quillmere::gtk {

// Keeps the files this program opens, saves and prints out of the desktop's
// recently-used list. GTK's file chooser and its file printer add every file
// they touch; turning the list off instead makes GTK empty it, losing every
// other program's entries. So the entries GTK adds for us alone are taken
// out again as they appear, and nothing else in the list is touched.
class RecentFilesGuard {
public:
    explicit RecentFilesGuard(std::string application_name);
    ~RecentFilesGuard();

    RecentFilesGuard(const RecentFilesGuard&) = delete;
    RecentFilesGuard& operator=(const RecentFilesGuard&) = delete;

private:
    static gboolean on_changed(GSignalInvocationHint*, guint, const GValue* values, gpointer self);
    // Takes out what GTK has added for this program so far; true when there
    // was something.
    bool sweep();

    std::string m_application_name;
    gpointer m_class;
    guint m_signal;
    gulong m_hook;
    // The list GTK uses, once GTK has made it; asking for it earlier would
    // create the file on a desktop that has none.
    GtkRecentManager* m_manager = nullptr;
    bool m_sweeping = false;
};

} // namespace quillmere::gtk
