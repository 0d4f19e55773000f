// A window that offers the files named on its command line as a drag, so the
// app tests can drop real files onto the viewer with xdotool.
// Usage: drag_source X Y FILE-OR-ADDRESS...
#include <gtk/gtk.h>
#include <stdlib.h>
#include <string.h>

static gchar** uris;

static void on_drag_data_get(GtkWidget* widget, GdkDragContext* context, GtkSelectionData* data, guint info,
    guint time, gpointer user_data)
{
    (void)widget;
    (void)context;
    (void)info;
    (void)time;
    (void)user_data;
    gtk_selection_data_set_uris(data, uris);
}

int main(int argc, char** argv)
{
    gtk_init(&argc, &argv);
    if (argc < 4) {
        g_printerr("usage: drag_source X Y FILE...\n");
        return 2;
    }
    int file_count = argc - 3;
    uris = g_new0(gchar*, file_count + 1);
    // An address (a web link) is offered as it is, a path as a file.
    for (int i = 0; i < file_count; i++)
        uris[i] = strstr(argv[3 + i], "://") ? g_strdup(argv[3 + i]) : g_filename_to_uri(argv[3 + i], NULL, NULL);

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "drag source");
    gtk_window_set_default_size(GTK_WINDOW(window), 200, 200);
    gtk_window_move(GTK_WINDOW(window), atoi(argv[1]), atoi(argv[2]));
    GtkWidget* area = gtk_event_box_new();
    gtk_container_add(GTK_CONTAINER(area), gtk_label_new("drag me"));
    gtk_container_add(GTK_CONTAINER(window), area);
    gtk_drag_source_set(area, GDK_BUTTON1_MASK, NULL, 0, GDK_ACTION_COPY);
    gtk_drag_source_add_uri_targets(area);
    g_signal_connect(area, "drag-data-get", G_CALLBACK(on_drag_data_get), NULL);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
