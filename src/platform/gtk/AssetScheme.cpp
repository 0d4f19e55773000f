#include "platform/gtk/AssetScheme.h"

#include "core/LocalFiles.h"
#include "platform/gtk/GObjectPtr.h"
#include "platform/gtk/SchemeReply.h"

#include <gio/gio.h>

#include <memory>
#include <optional>
#include <string>
#include <strings.h>

namespace quillmere::gtk {

namespace {

// What a worker thread needs: copies, since the request's own strings are
// only lent for the length of the call.
struct PictureRequest {
    std::string path;
    std::optional<std::string> range;
};

SchemeReply to_scheme_reply(HttpAnswer answer)
{
    SchemeReply reply;
    reply.status = answer.status;
    for (auto& [name, value] : answer.headers) {
        if (g_ascii_strcasecmp(name.c_str(), "Content-Type") == 0)
            reply.content_type = value;
        else
            reply.headers.emplace_back(name, value);
    }
    reply.body = std::move(answer.body);
    return reply;
}

// Runs on a worker thread: the file may be slow (a network folder), large
// or not what it claims, and the window must go on answering meanwhile.
void serve_in_thread(GTask* task, gpointer, gpointer data, GCancellable*)
{
    auto* answer = new (std::nothrow) HttpAnswer {};
    if (!answer) {
        g_task_return_pointer(task, nullptr, nullptr);
        return;
    }
    try {
        const auto& picture = *static_cast<const PictureRequest*>(data);
        std::optional<std::string_view> range;
        if (picture.range)
            range = *picture.range;
        *answer = serve_local_file(picture.path, range);
    } catch (...) {
        delete answer;
        answer = nullptr;
    }
    g_task_return_pointer(task, answer, [](gpointer data) { delete static_cast<HttpAnswer*>(data); });
}

// Back on the main thread, where the request was started and is finished.
void on_served(GObject*, GAsyncResult* result, gpointer data)
{
    auto request = GObjectPtr<WebKitURISchemeRequest>::adopt(static_cast<WebKitURISchemeRequest*>(data));
    std::unique_ptr<HttpAnswer> answer(static_cast<HttpAnswer*>(g_task_propagate_pointer(G_TASK(result), nullptr)));
    try {
        if (answer)
            finish_request(request.get(), to_scheme_reply(std::move(*answer)));
        else
            finish_request(request.get(), SchemeReply::text(500, "the file could not be served"));
    } catch (...) {
        finish_request(request.get(), SchemeReply::text(500, "the file could not be served"));
    }
}

}

void AssetScheme::handle(WebKitURISchemeRequest* request, gpointer self)
{
    try {
        auto& scheme = *static_cast<AssetScheme*>(self);
        const char* method = webkit_uri_scheme_request_get_http_method(request);
        if (webkit_uri_scheme_request_get_web_view(request) != scheme.m_web_view
            || (method && g_ascii_strcasecmp(method, "GET") != 0 && g_ascii_strcasecmp(method, "HEAD") != 0)) {
            finish_request(request, SchemeReply::text(403, "forbidden"));
            return;
        }
        const char* path = webkit_uri_scheme_request_get_path(request);
        auto picture = std::make_unique<PictureRequest>();
        picture->path = path ? path : "/";
        if (auto range = request_header(request, "Range"); !range.empty())
            picture->range = std::move(range);

        // The task keeps a reference to the request until on_served ends.
        auto task = GObjectPtr<GTask>::adopt(g_task_new(nullptr, nullptr, on_served, g_object_ref(request)));
        g_task_set_task_data(
            task.get(), picture.release(), [](gpointer data) { delete static_cast<PictureRequest*>(data); });
        g_task_run_in_thread(task.get(), serve_in_thread);
    } catch (...) {
        finish_request(request, SchemeReply::text(500, "the file could not be served"));
    }
}

} // namespace quillmere::gtk
