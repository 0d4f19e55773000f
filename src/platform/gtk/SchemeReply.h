#pragma once

#include "core/Result.h"

#include <webkit2/webkit2.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace quillmere::gtk {

// One answer to a custom-scheme request, in the form every scheme handler of
// the shell builds it.
struct SchemeReply {
    int status = 200;
    std::string content_type = "application/octet-stream";
    std::vector<std::pair<std::string, std::string>> headers;
    std::vector<std::uint8_t> body;

    static SchemeReply text(int status, std::string_view message);
};

// Finishes the request with the reply. Safe to call once per request only.
void finish_request(WebKitURISchemeRequest* request, SchemeReply reply);

// The request body read to its end; empty when there is none. A read that
// fails part-way is a failure with the stream's message, never a shorter body.
Result<std::vector<std::uint8_t>> read_request_body(WebKitURISchemeRequest* request);

// The stream read to its end, with the same rule as read_request_body.
Result<std::vector<std::uint8_t>> read_stream_to_end(GInputStream* stream);

// A request header by name (case-insensitive), or empty when absent.
std::string request_header(WebKitURISchemeRequest* request, const char* name);

} // namespace quillmere::gtk
