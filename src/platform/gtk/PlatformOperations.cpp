/*
 * Carries out the page's non-document commands by name. call answers simple ones at once through
 * the reply, while dialogs and event.next keep the reply and answer later from a GTK callback or
 * the event hub. Arguments are read leniently, so a missing or mistyped string becomes empty. Link
 * opening passes the Permissions check before the desktop handler is launched.
 */
#include "platform/gtk/PlatformOperations.h"

#include "platform/gtk/GObjectPtr.h"

#include <cctype>
#include <memory>

namespace quillmere::gtk {

PlatformOperations::PlatformOperations(
    GtkWindow* window, EventHub& events, const Permissions& permissions, std::string version)
    : m_window(window)
    , m_events(events)
    , m_permissions(permissions)
    , m_version(std::move(version))
{
}

// Returns the string under key, or an empty string when arguments is not an object, lacks the key
// or holds another type, so callers treat absent and empty alike.
static std::string string_argument(const nlohmann::json& arguments, const char* key)
{
    if (arguments.is_object()) {
        auto found = arguments.find(key);
        if (found != arguments.end() && found->is_string())
            return found->get<std::string>();
    }
    return {};
}

void PlatformOperations::call(std::string_view name, const nlohmann::json& arguments, Reply reply)
{
    if (name == "event.listen") {
        auto event = string_argument(arguments, "event");
        if (event.empty())
            return reply(failure_reply("invalid args `event` for command `event.listen`: expected a string"));
        return reply(json_reply(m_events.listen(event, string_argument(arguments, "client"))));
    }
    if (name == "event.unlisten") {
        // Only an unsigned numeric id is removed; any other argument is ignored and the call still
        // answers null.
        if (arguments.is_object() && arguments.contains("id") && arguments["id"].is_number_unsigned())
            m_events.unlisten(arguments["id"].get<std::uint64_t>());
        return reply(json_reply(nullptr));
    }
    if (name == "event.next") {
        // The reply is copied into the callback, so the answer comes whenever the hub hands over
        // the next batch for this client.
        return m_events.next(
            [reply](nlohmann::ordered_json batch) { reply(json_reply(batch)); }, string_argument(arguments, "client"));
    }
    if (name == "event.emit" || name == "event.emit_to") {
        auto event = string_argument(arguments, "event");
        if (!event.empty()) {
            // A missing payload is sent as null; the dump and parse turn the plain json into the
            // ordered form the hub takes.
            auto payload
                = arguments.is_object() && arguments.contains("payload") ? arguments["payload"] : nlohmann::json();
            m_events.emit(event, nlohmann::ordered_json::parse(payload.dump()));
        }
        return reply(json_reply(nullptr));
    }
    if (name == "window.set_title") {
        gtk_window_set_title(m_window, string_argument(arguments, "title").c_str());
        return reply(json_reply(nullptr));
    }
    if (name == "app.version")
        return reply(json_reply(m_version));
    if (name == "dialog.open")
        return choose_file(GTK_FILE_CHOOSER_ACTION_OPEN, arguments, std::move(reply));
    if (name == "dialog.save")
        return choose_file(GTK_FILE_CHOOSER_ACTION_SAVE, arguments, std::move(reply));
    if (name == "opener.open_url")
        return reply(open_url(arguments));
    if (name == "open_external")
        return reply(open_external(arguments));
    if (name == "watch_file") {
        // With no watcher set the path is dropped, yet the call still succeeds.
        if (m_watcher)
            m_watcher->watch(string_argument(arguments, "path"));
        return reply(json_reply(nullptr));
    }
    // Any other name answers with a failure naming the command.
    reply(failure_reply("command " + std::string(name) + " not found"));
}

// GTK's glob patterns compare letter case; Markdown files come as .MD too.
static std::string case_insensitive_pattern(const std::string& extension)
{
    // Each letter becomes a bracket of both cases and glob characters are bracketed to match
    // literally, so "md" gives "*.[mM][dD]" and "a*" gives "*.[aA][*]".
    std::string pattern = "*.";
    for (char c : extension) {
        auto byte = static_cast<unsigned char>(c);
        if (std::isalpha(byte)) {
            pattern += '[';
            pattern += static_cast<char>(std::tolower(byte));
            pattern += static_cast<char>(std::toupper(byte));
            pattern += ']';
        } else if (c == '*' || c == '?' || c == '[' || c == ']') {
            pattern += '[';
            pattern += c;
            pattern += ']';
        } else {
            pattern += c;
        }
    }
    return pattern;
}

static void add_filters(GtkFileChooser* chooser, const nlohmann::json& arguments)
{
    // Without a filters array the chooser shows every file; entries that are not objects and
    // extensions that are not strings are skipped.
    if (!arguments.is_object() || !arguments.contains("filters") || !arguments["filters"].is_array())
        return;
    for (const auto& entry : arguments["filters"]) {
        if (!entry.is_object())
            continue;
        GtkFileFilter* filter = gtk_file_filter_new();
        gtk_file_filter_set_name(filter, string_argument(entry, "name").c_str());
        if (entry.contains("extensions") && entry["extensions"].is_array()) {
            for (const auto& extension : entry["extensions"]) {
                if (!extension.is_string())
                    continue;
                auto text = extension.get<std::string>();
                // A lone "*" is passed through unchanged so that filter matches every name.
                gtk_file_filter_add_pattern(filter, text == "*" ? "*" : case_insensitive_pattern(text).c_str());
            }
        }
        // The chooser takes the floating reference.
        gtk_file_chooser_add_filter(chooser, filter);
    }
}

// The folder a dialog starts in: the one holding path. A relative path is
// read against the working folder, as the file commands read it; without
// this GTK would start wherever it likes, not beside the document.
static void start_beside(GtkFileChooser* chooser, const std::string& path)
{
    if (path.empty())
        return;
    // For "notes/a.md" the folder "notes" is made absolute against the working folder; a folder
    // that does not exist is left to GTK.
    gchar* folder = g_path_get_dirname(path.c_str());
    gchar* absolute = g_canonicalize_filename(folder, nullptr);
    if (g_file_test(absolute, G_FILE_TEST_IS_DIR))
        gtk_file_chooser_set_current_folder(chooser, absolute);
    g_free(absolute);
    g_free(folder);
}

static void propose_path(GtkFileChooser* chooser, const std::string& path)
{
    if (path.empty())
        return;
    start_beside(chooser, path);
    // For "/docs/a.md" the dialog opens in "/docs" with "a.md" filled in as the name.
    gchar* name = g_path_get_basename(path.c_str());
    gtk_file_chooser_set_current_name(chooser, name);
    g_free(name);
}

void PlatformOperations::choose_file(GtkFileChooserAction action, const nlohmann::json& arguments, Reply reply)
{
    bool saving = action == GTK_FILE_CHOOSER_ACTION_SAVE;
    GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
        saving ? "Save As" : "Open File", m_window, action, saving ? "_Save" : "_Open", "_Cancel");
    auto* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
    // Only local files are offered, matching the file name the response handler reads.
    gtk_file_chooser_set_local_only(chooser, TRUE);
    add_filters(chooser, arguments);
    if (saving) {
        gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
        propose_path(chooser, string_argument(arguments, "defaultPath"));
    } else {
        start_beside(chooser, string_argument(arguments, "defaultPath"));
    }

    // The reply lives on the heap, owned by the dialog's data; whichever of the response handler
    // or the data's destroy function runs first answers, and the reply then empties so the page
    // never gets two answers.
    auto* pending = new Reply(std::move(reply));
    g_object_set_data_full(G_OBJECT(dialog), "quillmere-reply", pending, [](gpointer data) {
        // A dialog destroyed without an answer still answers the page.
        auto* reply = static_cast<Reply*>(data);
        if (*reply)
            (*reply)(json_reply(nullptr));
        delete reply;
    });
    g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkNativeDialog* dialog, gint response, gpointer data) {
        auto* reply = static_cast<Reply*>(data);
        nlohmann::ordered_json result = nullptr;
        if (response == GTK_RESPONSE_ACCEPT) {
            if (gchar* filename = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
                // A name that cannot be turned into UTF-8 answers null, as a cancel does.
                if (gchar* text = g_filename_to_utf8(filename, -1, nullptr, nullptr, nullptr)) {
                    result = text;
                    g_free(text);
                }
                g_free(filename);
            }
        }
        // Emptying the reply before answering keeps the destroy function from answering a second
        // time.
        auto answer = std::exchange(*reply, nullptr);
        answer(json_reply(result));
        // Drops the reference taken at creation; when it is the last, the destroy function deletes
        // the emptied reply.
        g_object_unref(dialog);
    }),
        pending);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

// Hands url to the desktop's default handler for its scheme.
static SchemeReply launch_default(const std::string& url)
{
    GError* error = nullptr;
    // The desktop's error message is passed on, with a fixed fallback when none is given.
    if (!g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error)) {
        std::string message = error ? error->message : "the browser could not be started";
        g_clear_error(&error);
        return failure_reply(message);
    }
    return json_reply(nullptr);
}

SchemeReply PlatformOperations::open_url(const nlohmann::json& arguments)
{
    auto url = string_argument(arguments, "url");
    // A refusal from the permissions is the answer, and nothing is launched.
    if (auto refusal = m_permissions.check_open_url(url))
        return failure_reply(*refusal);
    return launch_default(url);
}

// Web and mail links of the document, only when the reader asked for it in
// the page; the document itself cannot call the bridge.
SchemeReply PlatformOperations::open_external(const nlohmann::json& arguments)
{
    auto url = string_argument(arguments, "url");
    // Checked with its own permission rule, separate from opener.open_url, before the same launch.
    if (auto refusal = m_permissions.check_open_external(url))
        return failure_reply(*refusal);
    return launch_default(url);
}

} // namespace quillmere::gtk
