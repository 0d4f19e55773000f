/*
 * Turns a SchemeReply into a WebKit scheme response and reads the parts of an incoming scheme
 * request: its body, through a chunked stream read, and single headers.
 */
#include "platform/gtk/SchemeReply.h"

#include "platform/gtk/GObjectPtr.h"

#include <libsoup/soup.h>

namespace quillmere::gtk {

SchemeReply SchemeReply::text(int status, std::string_view message)
{
    SchemeReply reply;
    reply.status = status;
    reply.content_type = "text/plain; charset=utf-8";
    reply.body.assign(message.begin(), message.end());
    return reply;
}

static const char* reason_phrase(int status)
{
    // A status libsoup has no phrase for gets an empty one.
    const char* phrase = soup_status_get_phrase(static_cast<guint>(status));
    return phrase ? phrase : "";
}

void finish_request(WebKitURISchemeRequest* request, SchemeReply reply)
{
    auto* buffer = new std::vector<std::uint8_t>(std::move(reply.body));
    // The bytes own the buffer, so the body is handed to WebKit without a copy.
    GBytes* bytes = g_bytes_new_with_free_func(
        buffer->data(), buffer->size(), [](gpointer data) { delete static_cast<std::vector<std::uint8_t>*>(data); },
        buffer);
    auto stream = GObjectPtr<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(bytes));
    auto length = static_cast<gint64>(g_bytes_get_size(bytes));
    // The stream holds its own reference to the bytes, so this one can go once the length is
    // taken.
    g_bytes_unref(bytes);

    auto response = GObjectPtr<WebKitURISchemeResponse>::adopt(webkit_uri_scheme_response_new(stream.get(), length));
    webkit_uri_scheme_response_set_status(
        response.get(), static_cast<guint>(reply.status), reason_phrase(reply.status));
    webkit_uri_scheme_response_set_content_type(response.get(), reply.content_type.c_str());

    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    // The content type goes into the headers too; replace keeps a single Content-Type, while the
    // extra headers are appended so repeated names all stay.
    soup_message_headers_replace(headers, "Content-Type", reply.content_type.c_str());
    for (const auto& [name, value] : reply.headers)
        soup_message_headers_append(headers, name.c_str(), value.c_str());
    // The response takes ownership of the headers.
    webkit_uri_scheme_response_set_http_headers(response.get(), headers);

    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

Result<std::vector<std::uint8_t>> read_request_body(WebKitURISchemeRequest* request)
{
    auto stream = GObjectPtr<GInputStream>::adopt(webkit_uri_scheme_request_get_http_body(request));
    // No body stream means no body, which is a success with zero bytes.
    if (!stream)
        return Result<std::vector<std::uint8_t>>::success({});
    return read_stream_to_end(stream.get());
}

Result<std::vector<std::uint8_t>> read_stream_to_end(GInputStream* stream)
{
    using Bytes = std::vector<std::uint8_t>;
    Bytes body;
    // Reads 64 KiB at a time into a stack buffer until a read returns 0; a 100 KiB body takes two
    // reads plus the final empty one.
    std::uint8_t chunk[64 * 1024];
    for (;;) {
        GError* error = nullptr;
        const gssize count = g_input_stream_read(stream, chunk, sizeof chunk, nullptr, &error);
        // A negative count is a failure with GIO's message or a fixed one, and the bytes read so
        // far are discarded.
        if (count < 0) {
            std::string message
                = error && error->message && *error->message ? error->message : "the request body could not be read";
            g_clear_error(&error);
            return Result<Bytes>::failure(std::move(message));
        }
        if (count == 0)
            return Result<Bytes>::success(std::move(body));
        body.insert(body.end(), chunk, chunk + count);
    }
}

std::string request_header(WebKitURISchemeRequest* request, const char* name)
{
    SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
    // A request carrying no headers answers empty, as an absent header does.
    if (!headers)
        return {};
    const char* value = soup_message_headers_get_one(headers, name);
    return value ? value : "";
}

} // namespace quillmere::gtk
