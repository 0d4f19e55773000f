#include "platform/gtk/BridgeTransport.h"

#include "core/percent.h"
#include "platform/gtk/GObjectPtr.h"

#include <libsoup/soup.h>

#include <gio/gio.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <memory>
#include <utility>

namespace quillmere::gtk {

BridgeTransport::BridgeTransport(
    CommandHandler& commands, const Permissions& permissions, PlatformOperations& platform, std::string page_origin)
    : m_commands(commands)
    , m_permissions(permissions)
    , m_platform(platform)
    , m_page_origin(std::move(page_origin))
{
}

void BridgeTransport::handle(WebKitURISchemeRequest* request, gpointer self)
{
    try {
        static_cast<BridgeTransport*>(self)->on_request(request);
    } catch (...) {
        // Nothing may unwind into WebKit; the page sees a plain failure.
        finish_request(request, failure_reply("the host could not answer this call"));
    }
}

static std::string lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

static std::map<std::string, std::string> request_headers(WebKitURISchemeRequest* request)
{
    std::map<std::string, std::string> result;
    if (SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request)) {
        SoupMessageHeadersIter iter;
        soup_message_headers_iter_init(&iter, headers);
        const char* name = nullptr;
        const char* value = nullptr;
        while (soup_message_headers_iter_next(&iter, &name, &value))
            result.emplace(lower(name), value);
    }
    return result;
}

namespace {

using Finish = std::function<void(SchemeReply)>;

// A file read on a worker thread: the file may be large or on a slow
// folder, and the window must go on answering meanwhile.
struct ReadJob {
    CommandHandler& commands;
    BridgeRequest call;
    Finish finish;
};

void read_in_thread(GTask* task, gpointer, gpointer data, GCancellable*)
{
    SchemeReply* reply = nullptr;
    try {
        auto& job = *static_cast<ReadJob*>(data);
        reply = new SchemeReply(to_scheme_reply(job.commands.handle(job.call)));
    } catch (...) {
        reply = nullptr;
    }
    g_task_return_pointer(task, reply, [](gpointer data) { delete static_cast<SchemeReply*>(data); });
}

// Back on the main thread, where the request is finished.
void on_read(GObject*, GAsyncResult* result, gpointer)
{
    auto& job = *static_cast<ReadJob*>(g_task_get_task_data(G_TASK(result)));
    std::unique_ptr<SchemeReply> reply(static_cast<SchemeReply*>(g_task_propagate_pointer(G_TASK(result), nullptr)));
    // Taken out of the job so that the request it holds is let go here, on
    // the main thread, whichever thread drops the task last.
    Finish finish = std::exchange(job.finish, nullptr);
    try {
        finish(reply ? std::move(*reply) : failure_reply("the host could not answer this call"));
    } catch (...) {
        // Nothing may unwind into GLib; the request is then left to WebKit.
    }
}

void run_in_thread(CommandHandler& commands, BridgeRequest call, Finish finish)
{
    auto* job = new ReadJob { commands, std::move(call), std::move(finish) };
    auto task = GObjectPtr<GTask>::adopt(g_task_new(nullptr, nullptr, on_read, nullptr));
    g_task_set_task_data(task.get(), job, [](gpointer data) { delete static_cast<ReadJob*>(data); });
    g_task_run_in_thread(task.get(), read_in_thread);
}

}

void BridgeTransport::on_request(WebKitURISchemeRequest* request)
{
    auto origin = request_header(request, "Origin");
    std::string method = webkit_uri_scheme_request_get_http_method(request)
        ? webkit_uri_scheme_request_get_http_method(request)
        : "GET";

    // Only the page in the main window may talk to the host: a picture, a
    // link or a frame pointing at this scheme gets nothing.
    bool trusted
        = origin == m_page_origin && m_web_view && webkit_uri_scheme_request_get_web_view(request) == m_web_view;
    if (!trusted || method != "POST") {
        finish_request(request, SchemeReply::text(403, "forbidden"));
        return;
    }

    auto finish = [request = GObjectPtr<WebKitURISchemeRequest>::retain(request), origin](SchemeReply reply) {
        reply.headers.emplace_back("Access-Control-Allow-Origin", origin);
        reply.headers.emplace_back("Cache-Control", "no-store");
        finish_request(request.get(), std::move(reply));
    };

    const char* raw_path = webkit_uri_scheme_request_get_path(request);
    std::string name = percent_decode_lenient(raw_path && *raw_path == '/' ? raw_path + 1 : (raw_path ? raw_path : ""));

    BridgeRequest call;
    call.command = name;
    call.headers = request_headers(request);
    call.content_type = call.headers.count("content-type") ? call.headers["content-type"] : "";
    // A body cut short must not reach a command: write_file would save the
    // truncated bytes and report success.
    auto body = read_request_body(request);
    if (!body) {
        finish(failure_reply(body.error()));
        return;
    }
    call.body = std::move(body).value();

    if (m_commands.handles(name)) {
        if (CommandHandler::only_reads_files(name))
            run_in_thread(m_commands, std::move(call), std::move(finish));
        else
            finish(to_scheme_reply(m_commands.handle(call)));
        return;
    }
    if (auto refusal = m_permissions.check(name)) {
        finish(failure_reply(*refusal));
        return;
    }
    nlohmann::json arguments = nlohmann::json::object();
    if (!call.body.empty()) {
        arguments = nlohmann::json::parse(call.body.begin(), call.body.end(), nullptr, false);
        if (arguments.is_discarded() || !arguments.is_object()) {
            finish(failure_reply("invalid args for command `" + name + "`: expected a JSON object"));
            return;
        }
    }
    m_platform.call(name, arguments, finish);
}

} // namespace quillmere::gtk
