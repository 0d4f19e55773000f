// Prints the items of the pop-up menu a program shows, one name a line, as
// assistive technology reads them, so the app tests see the menu the user
// sees. Waits up to five seconds for a menu with items to show.
// Usage: menu_items PID
#include <atspi/atspi.h>
#include <stdio.h>
#include <stdlib.h>

static gboolean is_showing(AtspiAccessible* accessible)
{
    AtspiStateSet* states = atspi_accessible_get_state_set(accessible);
    gboolean showing = states && atspi_state_set_contains(states, ATSPI_STATE_SHOWING);
    if (states)
        g_object_unref(states);
    return showing;
}

// Collects the names of showing menu items below accessible; web content is
// skipped, it holds no menus and is large.
static void collect(AtspiAccessible* accessible, GPtrArray* names, int depth)
{
    if (depth > 12)
        return;
    AtspiRole role = atspi_accessible_get_role(accessible, NULL);
    if (role == ATSPI_ROLE_DOCUMENT_WEB || role == ATSPI_ROLE_DOCUMENT_FRAME)
        return;
    if ((role == ATSPI_ROLE_MENU_ITEM || role == ATSPI_ROLE_CHECK_MENU_ITEM || role == ATSPI_ROLE_RADIO_MENU_ITEM)
        && is_showing(accessible)) {
        g_ptr_array_add(names, atspi_accessible_get_name(accessible, NULL));
        return;
    }
    int count = atspi_accessible_get_child_count(accessible, NULL);
    for (int i = 0; i < count; i++) {
        AtspiAccessible* child = atspi_accessible_get_child_at_index(accessible, i, NULL);
        if (child) {
            collect(child, names, depth + 1);
            g_object_unref(child);
        }
    }
}

int main(int argc, char** argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: menu_items PID\n");
        return 2;
    }
    guint pid = (guint)atoi(argv[1]);
    if (atspi_init() < 0) {
        fprintf(stderr, "no accessibility bus\n");
        return 1;
    }
    for (int attempt = 0; attempt < 50; attempt++) {
        GPtrArray* names = g_ptr_array_new_with_free_func(g_free);
        AtspiAccessible* desktop = atspi_get_desktop(0);
        int count = atspi_accessible_get_child_count(desktop, NULL);
        for (int i = 0; i < count; i++) {
            AtspiAccessible* application = atspi_accessible_get_child_at_index(desktop, i, NULL);
            if (!application)
                continue;
            if (atspi_accessible_get_process_id(application, NULL) == pid)
                collect(application, names, 0);
            g_object_unref(application);
        }
        g_object_unref(desktop);
        if (names->len > 0) {
            for (guint i = 0; i < names->len; i++)
                printf("%s\n", (const char*)g_ptr_array_index(names, i));
            g_ptr_array_unref(names);
            return 0;
        }
        g_ptr_array_unref(names);
        g_usleep(100000);
    }
    fprintf(stderr, "no menu showed\n");
    return 1;
}
