#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// A fresh folder under the system's temporary folder, removed with
// everything in it when the test ends.
class TemporaryFolder {
public:
    TemporaryFolder();
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const std::string& path() const { return m_path; }
    std::string path_of(std::string_view name) const;

    void write(std::string_view name, std::string_view content) const;
    std::string read(std::string_view name) const;
    bool exists(std::string_view name) const;
    // Names in the folder itself, sorted.
    std::vector<std::string> names() const;

private:
    std::string m_path;
};

std::vector<std::uint8_t> bytes_of(std::string_view text);
std::string text_of(const std::vector<std::uint8_t>& bytes);
