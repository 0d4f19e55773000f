#include "platform/gtk/Shell.h"

#include "core/ContentPolicy.h"

#include <glib/gstdio.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <string_view>

namespace quillmere::gtk {

Shell::Shell(ShellConfig config, Pending& pending, const PageAssets& assets)
    : m_config(std::move(config))
    , m_assets(assets)
    , m_asset_server(assets, configured_policy(m_config.website_origin))
    , m_permissions(m_config.website_origin)
    , m_pending(pending)
{
}

// WebKit's sandbox leaves a folder with an info file for every web process it
// starts under $XDG_CACHE_HOME/.flatpak and never removes them; a viewer
// started many times a day would fill the folder. Only this process's own are
// taken, and only the one file WebKit writes, so nothing else is ever removed.
static void remove_sandbox_leftovers()
{
    gchar* folder = g_build_filename(g_get_user_cache_dir(), ".flatpak", nullptr);
    std::string prefix = "webkit-" + std::to_string(getpid()) + "-";
    if (GDir* dir = g_dir_open(folder, 0, nullptr)) {
        while (const gchar* name = g_dir_read_name(dir)) {
            if (!std::string_view(name).starts_with(prefix))
                continue;
            gchar* instance = g_build_filename(folder, name, nullptr);
            gchar* info = g_build_filename(instance, "bwrapinfo.json", nullptr);
            g_unlink(info);
            g_rmdir(instance);
            g_free(info);
            g_free(instance);
        }
        g_dir_close(dir);
    }
    // The folder goes too once nothing is left in it.
    g_rmdir(folder);
    g_free(folder);
}

Shell::~Shell()
{
    if (m_window)
        gtk_widget_destroy(m_window);
    // The web processes end with the context.
    m_context = {};
    remove_sandbox_leftovers();
}

void Shell::on_destroy(GtkWidget*, gpointer data)
{
    auto* self = static_cast<Shell*>(data);
    self->save_geometry();
    self->m_watcher.reset();
    self->m_platform->set_file_watcher(nullptr);
    // The web view goes with the window; nothing may reach it afterwards.
    self->m_drops.reset();
    self->m_side_buttons.reset();
    self->m_context_menu.reset();
    // Whatever GTK listed for us goes before the program ends.
    self->m_recent_files.reset();
    g_signal_handlers_disconnect_by_data(self->m_web_view, self);
    self->m_bridge->set_web_view(nullptr);
    self->m_asset_scheme->set_web_view(nullptr);
    self->m_web_view = nullptr;
    self->m_window = nullptr;
    gtk_main_quit();
}

// The web view's helper programs are found at run time; without them WebKit
// would abort later with a message nobody sees.
static bool web_runtime_present()
{
    const char* override_path = g_getenv("WEBKIT_EXEC_PATH");
    std::string folder = override_path && *override_path ? override_path : QUILLMERE_WEBKIT_EXEC_DIR;
    gchar* process = g_build_filename(folder.c_str(), "WebKitWebProcess", nullptr);
    bool present = g_file_test(process, G_FILE_TEST_IS_EXECUTABLE);
    g_free(process);
    return present;
}

Result<std::unique_ptr<Shell>> Shell::build(ShellConfig config, Pending& pending, const PageAssets& assets)
{
    // Wayland compositors take the window's app id from the program name and
    // find the desktop entry (name, icon) by it; X11 gets the same as WM_CLASS.
    g_set_prgname(config.application_id.c_str());
    g_set_application_name(config.product_name.c_str());
    if (!gtk_init_check(nullptr, nullptr))
        return Result<std::unique_ptr<Shell>>::failure("cannot open the display");

    if (!web_runtime_present()) {
        GtkWidget* message = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR, GTK_BUTTONS_CLOSE,
            "%s cannot start", config.product_name.c_str());
        gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(message),
            "The WebKitGTK web view runtime is missing. Install the package libwebkit2gtk-4.1-0 and start %s again.",
            config.product_name.c_str());
        gtk_dialog_run(GTK_DIALOG(message));
        gtk_widget_destroy(message);
        return Result<std::unique_ptr<Shell>>::failure("the WebKitGTK web view runtime is missing");
    }

    std::unique_ptr<Shell> shell(new Shell(std::move(config), pending, assets));
    // A private viewer leaves no trail in the recently-used list.
    shell->m_recent_files = std::make_unique<RecentFilesGuard>(g_get_application_name());
    shell->create_context();
    shell->create_window();
    shell->register_schemes();
    shell->set_window_icon();
    if (shell->m_config.automation)
        shell->enable_automation();
    webkit_web_view_load_uri(shell->m_web_view, shell->page_url().c_str());
    gtk_widget_show_all(shell->m_window);
    gtk_window_present(GTK_WINDOW(shell->m_window));
    gtk_widget_grab_focus(GTK_WIDGET(shell->m_web_view));
    return Result<std::unique_ptr<Shell>>::success(std::move(shell));
}

std::string Shell::page_url(const char* query) const
{
    std::string url = m_config.page_origin + m_config.page_path;
    if (query)
        url += query;
    return url;
}

void Shell::create_context()
{
    // Local storage lives here, so the page's settings survive restarts.
    gchar* data = g_build_filename(g_get_user_data_dir(), m_config.application_id.c_str(), nullptr);
    gchar* cache = g_build_filename(g_get_user_cache_dir(), m_config.application_id.c_str(), nullptr);
    auto manager = GObjectPtr<WebKitWebsiteDataManager>::adopt(
        webkit_website_data_manager_new("base-data-directory", data, "base-cache-directory", cache, nullptr));
    g_free(data);
    g_free(cache);

    m_context = GObjectPtr<WebKitWebContext>::adopt(webkit_web_context_new_with_website_data_manager(manager.get()));
    // Documents come from strangers: their renderer runs in WebKit's sandbox.
    webkit_web_context_set_sandbox_enabled(m_context.get(), TRUE);
    webkit_web_context_set_cache_model(m_context.get(), WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    g_signal_connect(m_context.get(), "download-started", G_CALLBACK(on_download_started), nullptr);
}

void Shell::on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer)
{
    // A viewer has nothing to download: whatever asks for one (a link, a
    // script, a response the view cannot show) is refused before a byte is
    // written anywhere.
    g_signal_connect(download, "decide-destination",
        G_CALLBACK(+[](WebKitDownload* download, gchar*, gpointer) -> gboolean {
            webkit_download_cancel(download);
            return TRUE;
        }),
        nullptr);
    webkit_download_cancel(download);
}

void Shell::create_window()
{
    m_window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(m_window), m_config.window_title.c_str());
    gtk_window_set_role(GTK_WINDOW(m_window), m_config.window_label.c_str());
    gtk_window_set_default_size(GTK_WINDOW(m_window), m_config.width, m_config.height);
    GdkGeometry hints {};
    hints.min_width = m_config.min_width;
    hints.min_height = m_config.min_height;
    gtk_window_set_geometry_hints(GTK_WINDOW(m_window), nullptr, &hints, GDK_HINT_MIN_SIZE);
    gtk_window_set_resizable(GTK_WINDOW(m_window), TRUE);
    gtk_window_set_decorated(GTK_WINDOW(m_window), TRUE);
    restore_geometry();

    WebKitSettings* settings = webkit_settings_new();
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
    webkit_settings_set_enable_developer_extras(settings, m_config.automation);
    webkit_settings_set_enable_write_console_messages_to_stdout(
        settings, m_config.automation && g_getenv("QUILLMERE_CONSOLE") != nullptr);
    m_web_view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", m_context.get(), "settings",
        settings, "is-controlled-by-automation", m_config.automation ? TRUE : FALSE, nullptr));
    g_object_unref(settings);

    m_find_bar = std::make_unique<FindBar>(m_web_view);
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_box_pack_start(GTK_BOX(box), m_find_bar->widget(), FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), GTK_WIDGET(m_web_view), TRUE, TRUE, 0);
    gtk_container_add(GTK_CONTAINER(m_window), box);

    m_printer = std::make_unique<PdfPrinter>(m_web_view, m_events);
    m_commands = std::make_unique<CommandHandler>(m_pending, *m_printer);
    m_platform = std::make_unique<PlatformOperations>(GTK_WINDOW(m_window), m_events, m_permissions, m_config.version);
    m_watcher = std::make_unique<FileWatcher>(m_events);
    m_platform->set_file_watcher(m_watcher.get());
    m_bridge = std::make_unique<BridgeTransport>(*m_commands, m_permissions, *m_platform, m_config.page_origin);
    m_bridge->set_web_view(m_web_view);
    m_page_scheme = std::make_unique<PageScheme>(m_asset_server);
    m_asset_scheme = std::make_unique<AssetScheme>();
    m_asset_scheme->set_web_view(m_web_view);
    m_drops = std::make_unique<DropHandler>(GTK_WIDGET(m_web_view), m_events);
    m_side_buttons = std::make_unique<SideButtons>(GTK_WIDGET(m_web_view), m_events);
    m_context_menu = std::make_unique<ContextMenuFilter>(m_web_view);

    g_signal_connect(m_web_view, "decide-policy", G_CALLBACK(on_decide_policy), this);
    g_signal_connect(m_web_view, "load-changed", G_CALLBACK(on_load_changed), this);
    g_signal_connect(m_web_view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), this);
    g_signal_connect(m_web_view, "create",
        G_CALLBACK(+[](WebKitWebView*, WebKitNavigationAction*, gpointer) -> GtkWidget* { return nullptr; }), nullptr);
    g_signal_connect(m_window, "key-press-event", G_CALLBACK(on_key_press), this);
    g_signal_connect(m_window, "configure-event", G_CALLBACK(on_configure), this);
    g_signal_connect(m_window, "window-state-event", G_CALLBACK(on_window_state), this);
    g_signal_connect(m_window, "destroy", G_CALLBACK(on_destroy), this);
}

// Kept in the program's own data folder, beside the page's local storage.
std::string Shell::geometry_file() const
{
    gchar* path = g_build_filename(g_get_user_data_dir(), m_config.application_id.c_str(), "window.json", nullptr);
    std::string result = path;
    g_free(path);
    return result;
}

void Shell::restore_geometry()
{
    m_geometry = { m_config.width, m_config.height, false };
    gchar* text = nullptr;
    gsize length = 0;
    if (!g_file_get_contents(geometry_file().c_str(), &text, &length, nullptr))
        return;
    auto saved = WindowGeometry::parse(std::string_view(text, length), m_config.min_width, m_config.min_height);
    g_free(text);
    if (!saved)
        return;
    m_geometry = *saved;
    gtk_window_set_default_size(GTK_WINDOW(m_window), m_geometry.width, m_geometry.height);
    if (m_geometry.maximized)
        gtk_window_maximize(GTK_WINDOW(m_window));
}

void Shell::save_geometry() const
{
    std::string path = geometry_file();
    gchar* folder = g_path_get_dirname(path.c_str());
    g_mkdir_with_parents(folder, 0700);
    g_free(folder);
    // Written to a new file and renamed over the old one: a crash while
    // closing never leaves half a file behind.
    std::string text = m_geometry.to_json();
    g_file_set_contents(path.c_str(), text.data(), static_cast<gssize>(text.size()), nullptr);
}

gboolean Shell::on_configure(GtkWidget* window, GdkEventConfigure*, gpointer data)
{
    auto* self = static_cast<Shell*>(data);
    GdkWindow* surface = gtk_widget_get_window(window);
    auto state = surface ? gdk_window_get_state(surface) : GdkWindowState {};
    if (!(state & (GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN | GDK_WINDOW_STATE_TILED))) {
        int width = 0;
        int height = 0;
        gtk_window_get_size(GTK_WINDOW(window), &width, &height);
        if (width > 0 && height > 0) {
            self->m_geometry.width = width;
            self->m_geometry.height = height;
        }
    }
    return FALSE;
}

gboolean Shell::on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer data)
{
    auto* self = static_cast<Shell*>(data);
    self->m_geometry.maximized = (event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
    return FALSE;
}

void Shell::register_schemes()
{
    auto scheme_of = [](const std::string& origin) { return origin.substr(0, origin.find(':')); };
    webkit_web_context_register_uri_scheme(
        m_context.get(), scheme_of(m_config.page_origin).c_str(), PageScheme::handle, m_page_scheme.get(), nullptr);
    webkit_web_context_register_uri_scheme(
        m_context.get(), "asset", AssetScheme::handle, m_asset_scheme.get(), nullptr);
    webkit_web_context_register_uri_scheme(m_context.get(), "ipc", BridgeTransport::handle, m_bridge.get(), nullptr);
}

void Shell::set_window_icon()
{
    // The window shows the same picture as the About dialog.
    for (const auto& entry : m_assets.entries) {
        if (!entry.key.starts_with("/assets/app-icon-"))
            continue;
        auto icon = m_asset_server.serve(entry.key);
        auto loader = GObjectPtr<GdkPixbufLoader>::adopt(gdk_pixbuf_loader_new());
        if (gdk_pixbuf_loader_write(loader.get(), icon.body.data(), icon.body.size(), nullptr)
            && gdk_pixbuf_loader_close(loader.get(), nullptr)) {
            if (GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get()))
                gtk_window_set_icon(GTK_WINDOW(m_window), pixbuf);
        }
        break;
    }
    gtk_window_set_default_icon_name(m_config.application_id.c_str());
}

void Shell::enable_automation()
{
    webkit_web_context_set_automation_allowed(m_context.get(), TRUE);
    g_signal_connect(m_context.get(), "automation-started",
        G_CALLBACK(+[](WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
            auto* self = static_cast<Shell*>(data);
            WebKitApplicationInfo* info = webkit_application_info_new();
            webkit_application_info_set_name(info, self->m_config.product_name.c_str());
            webkit_application_info_set_version(info, 0, 3, 0);
            webkit_automation_session_set_application_info(session, info);
            webkit_application_info_unref(info);
            g_signal_connect(session, "create-web-view",
                G_CALLBACK(+[](WebKitAutomationSession*, gpointer data) -> WebKitWebView* {
                    return static_cast<Shell*>(data)->m_web_view;
                }),
                data);
        }),
        this);
    g_signal_connect(m_web_view, "close",
        G_CALLBACK(+[](WebKitWebView*, gpointer data) { gtk_widget_destroy(static_cast<Shell*>(data)->m_window); }),
        this);
}

int Shell::run()
{
    gtk_main();
    return EXIT_SUCCESS;
}

gboolean Shell::on_decide_policy(
    WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer data)
{
    auto* self = static_cast<Shell*>(data);
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
        // What the view cannot show it would save as a download instead.
        if (webkit_response_policy_decision_is_mime_type_supported(WEBKIT_RESPONSE_POLICY_DECISION(decision)))
            return FALSE;
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION)
        return FALSE;
    // The window only ever shows the page: a link, a drop or a script can
    // never navigate it anywhere else.
    auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    std::string_view target = uri ? uri : "";
    if (target.starts_with(self->m_config.page_origin + "/")) {
        // The user asked for the page again (the failure page's button):
        // earlier crashes no longer count against it.
        if (webkit_navigation_action_is_user_gesture(action))
            self->m_crashes.forget();
        return FALSE;
    }
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

void Shell::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data)
{
    // A new page starts with no subscriptions of its own, and watches
    // nothing until it shows a document.
    if (event == WEBKIT_LOAD_STARTED) {
        auto* self = static_cast<Shell*>(data);
        self->m_events.reset();
        if (self->m_watcher)
            self->m_watcher->stop();
    }
}

void Shell::on_web_process_terminated(WebKitWebView* web_view, WebKitWebProcessTerminationReason reason, gpointer data)
{
    auto* self = static_cast<Shell*>(data);
    if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API)
        return;
    // Never leave the user in front of a blank window; the page says what
    // happened when it sees the flag. A page that crashes on every load is
    // not reloaded for ever: it is shown once more without the document.
    switch (self->m_crashes.on_crash(CrashRecovery::Clock::now())) {
    case CrashRecovery::Step::Restore:
        webkit_web_view_load_uri(web_view, self->page_url("?restored=1").c_str());
        break;
    case CrashRecovery::Step::ShowFailure:
        webkit_web_view_load_uri(web_view, self->page_url("?restored=failed").c_str());
        break;
    case CrashRecovery::Step::Stop:
        break;
    }
}

gboolean Shell::on_key_press(GtkWidget*, GdkEventKey* event, gpointer data)
{
    auto* self = static_cast<Shell*>(data);
    auto modifiers = event->state & gtk_accelerator_get_default_mod_mask();
    bool control = modifiers == GDK_CONTROL_MASK;
    bool control_shift = modifiers == (GDK_CONTROL_MASK | GDK_SHIFT_MASK);
    guint key = gdk_keyval_to_lower(event->keyval);

    // The browser keys a web view window is expected to have.
    if (control && key == GDK_KEY_f) {
        self->m_find_bar->open();
        return TRUE;
    }
    if ((control && key == GDK_KEY_g) || (modifiers == 0 && key == GDK_KEY_F3)) {
        self->m_find_bar->next();
        return TRUE;
    }
    if ((control_shift && key == GDK_KEY_g) || (modifiers == GDK_SHIFT_MASK && key == GDK_KEY_F3)) {
        self->m_find_bar->previous();
        return TRUE;
    }
    if (control && key == GDK_KEY_p) {
        auto operation = GObjectPtr<WebKitPrintOperation>::adopt(webkit_print_operation_new(self->m_web_view));
        webkit_print_operation_run_dialog(operation.get(), GTK_WINDOW(self->m_window));
        return TRUE;
    }
    // Reloading re-reads the document in the page, which keeps the reader's
    // place; loading the page again would empty the window.
    if ((modifiers == 0 && key == GDK_KEY_F5) || ((control || control_shift) && key == GDK_KEY_r)) {
        self->m_crashes.forget();
        self->m_events.emit("reload-document", nullptr);
        return TRUE;
    }
    // Closed the way the title bar's button closes it.
    if (control && (key == GDK_KEY_w || key == GDK_KEY_q)) {
        gtk_window_close(GTK_WINDOW(self->m_window));
        return TRUE;
    }
    return FALSE;
}

} // namespace quillmere::gtk
