#pragma once

#include <string>

namespace quillmere::gtk {

// What the shell needs to know that is fixed when the program is built.
struct ShellConfig {
    std::string product_name;
    std::string version;
    std::string description;
    std::string application_id;
    std::string website_origin;
    std::string window_label = "main";
    std::string window_title;
    int width = 1000;
    int height = 800;
    int min_width = 480;
    int min_height = 320;
    // Where the page comes from; local storage is keyed by this origin, so it
    // must never change.
    std::string page_origin = "quillmere://app";
    std::string page_path = "/index.html";
    // Only a test build may let WebKitWebDriver take the window over.
    bool automation = false;
};

} // namespace quillmere::gtk
