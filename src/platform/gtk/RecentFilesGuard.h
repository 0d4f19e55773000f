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

    // Takes out what GTK has added for this program so far.
    void sweep();

private:
    static void on_changed(GtkRecentManager*, gpointer self);

    GtkRecentManager* m_manager;
    std::string m_application_name;
    bool m_sweeping = false;
};

} // namespace quillmere::gtk
