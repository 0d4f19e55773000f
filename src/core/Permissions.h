#pragma once

#include "core/glob.h"

#include <optional>
#include <string>
#include <string_view>

namespace quillmere {

// What the page may call over the bridge. The program's own commands always
// pass; of the window shell's operations only those the page uses are listed.
// Checks return nullopt when allowed, else the message for the page.
class Permissions {
public:
    // The product website's HTTPS origin, without a trailing "/".
    explicit Permissions(std::string website_origin);

    std::optional<std::string> check(std::string_view operation) const;

    // Opening an address is allowed only inside website + "/*".
    std::optional<std::string> check_open_url(std::string_view url) const;

    // A link the reader chose to open outside the program: only web and mail
    // addresses, written out whole, and nothing a handler could misread.
    std::optional<std::string> check_open_external(std::string_view url) const;

private:
    std::string m_open_url_pattern;
};

}
