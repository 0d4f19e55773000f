#pragma once

#include <mutex>
#include <optional>
#include <string>

namespace quillmere {

// The file named on the command line, waiting until the page asks for it.
// It can be taken once; after that it stays empty for the life of the process,
// so a reloaded page starts empty.
class Pending {
public:
    explicit Pending(std::optional<std::string> path);

    Pending(const Pending&) = delete;
    Pending& operator=(const Pending&) = delete;

    // Hands out the path and leaves nothing behind.
    std::optional<std::string> take();

private:
    std::mutex m_mutex;
    std::optional<std::string> m_path;
};

}
