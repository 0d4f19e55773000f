// Baseline for the start-up benchmark: the least a WebKitGTK window can do,
// load a static page whose script sets the window title.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

static const char page[] = "<!doctype html><title>bare</title><p>static page</p>"
                           "<script>document.title = 'bare ready';</script>";

static void on_title(WebKitWebView* view, GParamSpec* spec, GtkWindow* window)
{
    (void)spec;
    const char* title = webkit_web_view_get_title(view);
    gtk_window_set_title(window, title ? title : "");
}

int main(int argc, char** argv)
{
    gtk_init(&argc, &argv);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 1000, 800);
    GtkWidget* view = webkit_web_view_new();
    gtk_container_add(GTK_CONTAINER(window), view);
    g_signal_connect(view, "notify::title", G_CALLBACK(on_title), window);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
    webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), page, "about:blank");
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
