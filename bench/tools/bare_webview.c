// Baselines for the benchmarks: the least a WebKitGTK window can do.
//   bare_webview                  load a static page whose script sets the title
//   bare_webview PAGE.html        load a page; the window takes the page's title
//   bare_webview PAGE.html --report  load a page, print its first title that
//                                 begins with "result " and quit
//   bare_webview PAGE.html OUT.pdf  load a page, print it to a PDF file without a
//                                 dialog, and print the milliseconds it took
#include <gtk/gtk.h>
#include <string.h>
#include <webkit2/webkit2.h>

// The script renames the document, so in the default mode the window title goes from "bare" to
// "bare ready" once the page has run its script.
static const char page[] = "<!doctype html><title>bare</title><p>static page</p>"
                           "<script>document.title = 'bare ready';</script>";

// Set from argv[2] only in the PDF mode, before the load starts; on_load_changed reads it when
// that load finishes.
static const char* output_path;
// Monotonic microseconds, stamped just before printing begins; on_print_finished subtracts it from
// the time at the end.
static gint64 print_started;

// Copies every title change onto the window; a page with no title gives the window an empty title.
static void on_title(WebKitWebView* view, GParamSpec* spec, GtkWindow* window)
{
    (void)spec;
    const char* title = webkit_web_view_get_title(view);
    gtk_window_set_title(window, title ? title : "");
}

// Titles without the "result " prefix are skipped, so the page may set other titles first; "result
// 42.5" prints "42.5" and ends the main loop.
static void on_report_title(WebKitWebView* view, GParamSpec* spec, gpointer data)
{
    (void)spec;
    (void)data;
    const char* title = webkit_web_view_get_title(view);
    if (title && g_str_has_prefix(title, "result ")) {
        g_print("%s\n", title + strlen("result "));
        gtk_main_quit();
    }
}

static void on_print_finished(WebKitPrintOperation* operation, gpointer data)
{
    (void)operation;
    (void)data;
    // The difference is in microseconds, and dividing by 1000 gives milliseconds: 1234567
    // microseconds prints "1234.6".
    g_print("%.1f\n", (double)(g_get_monotonic_time() - print_started) / 1000.0);
    gtk_main_quit();
}

static void on_print_failed(WebKitPrintOperation* operation, GError* error, gpointer data)
{
    (void)operation;
    (void)data;
    g_printerr("print failed: %s\n", error->message);
}

static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data)
{
    (void)data;
    // Only the final load event starts printing; earlier events return without doing anything.
    if (event != WEBKIT_LOAD_FINISHED)
        return;
    // The "Print to File" printer, PDF format and an output URI together let
    // webkit_print_operation_print run without showing a dialog.
    GtkPrintSettings* settings = gtk_print_settings_new();
    gtk_print_settings_set_printer(settings, "Print to File");
    gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
    gchar* uri = g_filename_to_uri(output_path, NULL, NULL);
    gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_URI, uri);
    g_free(uri);
    WebKitPrintOperation* operation = webkit_print_operation_new(view);
    webkit_print_operation_set_print_settings(operation, settings);
    g_object_unref(settings);
    g_signal_connect(operation, "finished", G_CALLBACK(on_print_finished), NULL);
    g_signal_connect(operation, "failed", G_CALLBACK(on_print_failed), NULL);
    // The clock starts after the load has finished, so the printed time covers printing only and
    // not loading the page.
    print_started = g_get_monotonic_time();
    webkit_print_operation_print(operation);
}

int main(int argc, char** argv)
{
    gtk_init(&argc, &argv);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 1000, 800);
    GtkWidget* view = webkit_web_view_new();
    gtk_container_add(GTK_CONTAINER(window), view);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
    // Picks the mode: "PAGE" mirrors the title, "PAGE --report" prints a result, and "PAGE
    // OUT.pdf" prints to PDF; "PAGE a b" matches neither test and loads the static page.
    if (argc >= 2 && (argc == 2 || strcmp(argv[2], "--report") == 0)) {
        gchar* uri = g_filename_to_uri(argv[1], NULL, NULL);
        if (argc == 2)
            g_signal_connect(view, "notify::title", G_CALLBACK(on_title), window);
        else
            g_signal_connect(view, "notify::title", G_CALLBACK(on_report_title), NULL);
        webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), uri);
        g_free(uri);
    } else if (argc == 3) {
        // The pointer into argv stays valid for the program's whole run, so it is stored without a
        // copy.
        output_path = argv[2];
        gchar* uri = g_filename_to_uri(argv[1], NULL, NULL);
        g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), NULL);
        webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), uri);
        g_free(uri);
    } else {
        g_signal_connect(view, "notify::title", G_CALLBACK(on_title), window);
        webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), page, "about:blank");
    }
    gtk_widget_show_all(window);
    // Runs until a handler calls gtk_main_quit or the window is destroyed; the program exits with
    // status 0 in every mode.
    gtk_main();
    return 0;
}
