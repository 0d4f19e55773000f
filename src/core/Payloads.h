#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quillmere {

// The "pdf-done" payload as JSON text: {"path", "ok", "error"} in that order.
// ok is true exactly when there is no error text; an empty text is still an
// error. The path goes back as sent, since the page matches events by it.
std::string pdf_done_payload(std::string_view path, std::optional<std::string> error);

}
