/*
 * Declares the application's single window, built through the static build factory and then driven
 * by run until the window closes. The constructor is private, so every Shell comes from build,
 * whose Result carries either the finished shell or the failure. The static on_ handlers are GTK
 * and WebKit callbacks that receive the shell as their gpointer argument. Because of that the
 * shell's address must stay fixed, so it lives behind a unique_ptr and cannot be copied. Core
 * services are held by value and the GTK-side helpers by unique_ptr, with the page assets and the
 * pending holder borrowed by reference.
 */
#pragma once

#include "core/AssetServer.h"
#include "core/Bridge.h"
#include "core/CrashRecovery.h"
#include "core/EventHub.h"
#include "core/Pending.h"
#include "core/Permissions.h"
#include "core/Result.h"
#include "core/WindowGeometry.h"
#include "platform/gtk/AssetScheme.h"
#include "platform/gtk/BridgeTransport.h"
#include "platform/gtk/ContextMenuFilter.h"
#include "platform/gtk/DropHandler.h"
#include "platform/gtk/FileWatcher.h"
#include "platform/gtk/FindBar.h"
#include "platform/gtk/GObjectPtr.h"
#include "platform/gtk/PageScheme.h"
#include "platform/gtk/PdfPrinter.h"
#include "platform/gtk/PlatformOperations.h"
#include "platform/gtk/RecentFilesGuard.h"
#include "platform/gtk/ShellConfig.h"
#include "platform/gtk/SideButtons.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>

namespace quillmere::gtk {

// The one window with its web view, and everything that answers the page.
class Shell {
public:
    // Reports failure through the Result rather than by throwing. The pending and assets arguments
    // are kept as references in m_pending and m_assets, so the caller must keep both alive for as
    // long as the returned shell exists.
    static Result<std::unique_ptr<Shell>> build(ShellConfig config, Pending& pending, const PageAssets& assets);
    ~Shell();

    Shell(const Shell&) = delete;
    Shell& operator=(const Shell&) = delete;

    // Runs the event loop until the window is closed.
    int run();

private:
    Shell(ShellConfig config, Pending& pending, const PageAssets& assets);

    void create_context();
    void create_window();
    void register_schemes();
    void set_window_icon();
    void enable_automation();
    std::string page_url(const char* query = nullptr) const;
    std::string geometry_file() const;
    void restore_geometry();
    void save_geometry() const;

    // These are static so they can be handed to GTK as plain functions. The shell arrives in the
    // last argument and must be cast back before any member is used.
    static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType, gpointer self);
    static void on_load_changed(WebKitWebView*, WebKitLoadEvent, gpointer self);
    static void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer self);
    static gboolean on_key_press(GtkWidget*, GdkEventKey*, gpointer self);
    static void on_destroy(GtkWidget*, gpointer self);
    static gboolean on_configure(GtkWidget*, GdkEventConfigure*, gpointer self);
    static gboolean on_window_state(GtkWidget*, GdkEventWindowState*, gpointer self);
    static void on_download_started(WebKitWebContext*, WebKitDownload*, gpointer);

    ShellConfig m_config;
    // A reference, not a copy: the assets belong to build's caller and must outlive the shell.
    const PageAssets& m_assets;
    AssetServer m_asset_server;
    Permissions m_permissions;
    // Declared before all the unique_ptr helpers, so the language destroys it after them, and it
    // is still alive while any helper is being torn down.
    EventHub m_events;
    CrashRecovery m_crashes;

    GObjectPtr<WebKitWebContext> m_context;
    GtkWidget* m_window = nullptr;
    WebKitWebView* m_web_view = nullptr;

    // Members are destroyed in reverse of declaration order after the destructor body has run, so
    // m_watcher goes first and m_printer last among these helpers.
    std::unique_ptr<PdfPrinter> m_printer;
    std::unique_ptr<CommandHandler> m_commands;
    std::unique_ptr<PlatformOperations> m_platform;
    std::unique_ptr<BridgeTransport> m_bridge;
    std::unique_ptr<PageScheme> m_page_scheme;
    std::unique_ptr<AssetScheme> m_asset_scheme;
    std::unique_ptr<DropHandler> m_drops;
    std::unique_ptr<SideButtons> m_side_buttons;
    std::unique_ptr<FindBar> m_find_bar;
    std::unique_ptr<ContextMenuFilter> m_context_menu;
    std::unique_ptr<RecentFilesGuard> m_recent_files;
    std::unique_ptr<FileWatcher> m_watcher;
    // The size the window had when it was last neither maximised nor
    // fullscreen, which is what it returns to.
    WindowGeometry m_geometry;
    // Borrowed like m_assets; the caller of build keeps ownership and must keep it alive.
    Pending& m_pending;
};

} // namespace quillmere::gtk
