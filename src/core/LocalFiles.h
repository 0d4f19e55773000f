#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quillmere {

struct HttpAnswer {
    int status;
    std::string reason;
    std::vector<std::pair<std::string, std::string>> headers;
    std::vector<std::uint8_t> body;
};

// Answers a request under the asset origin. The URL path, without its
// leading "/" and percent-decoded, is the absolute path of a local file.
// Only regular files are served: folders, devices and FIFOs get 404, so a
// document cannot make the program read /dev/zero or wait on a pipe.
// Honours a Range header with one or several byte ranges.
HttpAnswer serve_local_file(std::string_view url_path, std::optional<std::string_view> range_header);

}
