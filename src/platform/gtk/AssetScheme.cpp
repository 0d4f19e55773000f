#include "platform/gtk/AssetScheme.h"

#include "core/LocalFiles.h"
#include "platform/gtk/SchemeReply.h"

#include <optional>
#include <string>
#include <strings.h>

namespace quillmere::gtk {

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
        auto range = request_header(request, "Range");
        std::optional<std::string_view> range_header;
        if (!range.empty())
            range_header = range;
        auto answer = serve_local_file(path ? path : "/", range_header);

        SchemeReply reply;
        reply.status = answer.status;
        for (auto& [name, value] : answer.headers) {
            if (g_ascii_strcasecmp(name.c_str(), "Content-Type") == 0)
                reply.content_type = value;
            else
                reply.headers.emplace_back(name, value);
        }
        reply.body = std::move(answer.body);
        finish_request(request, std::move(reply));
    } catch (...) {
        finish_request(request, SchemeReply::text(500, "the file could not be served"));
    }
}

} // namespace quillmere::gtk
