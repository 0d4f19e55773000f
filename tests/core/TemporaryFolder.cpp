/*
 * Gives each test a private folder, made by mkdtemp under TMPDIR or under /tmp when TMPDIR is
 * unset or empty. Helpers write, read, test and list files by name inside that folder, and the
 * destructor removes the whole tree. Two free functions convert between text and byte vectors.
 */
#include "TemporaryFolder.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

TemporaryFolder::TemporaryFolder()
{
    const char* base = std::getenv("TMPDIR");
    // mkdtemp rewrites the trailing XXXXXX in place, so the pattern must be a writable buffer; for
    // example, /tmp/quillmere-core-XXXXXX becomes something like /tmp/quillmere-core-a1B2c3.
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/quillmere-core-XXXXXX";
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("cannot create a temporary folder");
    m_path = pattern;
}

TemporaryFolder::~TemporaryFolder()
{
    namespace fs = std::filesystem;
    // Each step reports through error instead of throwing, because a throw escaping a destructor
    // would terminate the program.
    std::error_code error;
    // Tests may have taken permissions away; give them back so removal works.
    for (auto it = fs::recursive_directory_iterator(m_path, fs::directory_options::skip_permission_denied, error);
         !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        // Symlinked folders are skipped so that the permissions of anything the link points to
        // outside the folder are never changed.
        if (it->is_directory(error) && !it->is_symlink(error))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, error);
    }
    // The iterator never yields the root itself, so the root's permissions are restored separately
    // before removal.
    fs::permissions(m_path, fs::perms::owner_all, fs::perm_options::add, error);
    fs::remove_all(m_path, error);
}

std::string TemporaryFolder::path_of(std::string_view name) const
{
    return m_path + "/" + std::string(name);
}

void TemporaryFolder::write(std::string_view name, std::string_view content) const
{
    // With trunc, writing to an existing name replaces its content entirely.
    std::ofstream file(path_of(name), std::ios::binary | std::ios::trunc);
    file.write(content.data(), static_cast<std::streamsize>(content.size()));
    if (!file)
        throw std::runtime_error("cannot write a test file");
}

std::string TemporaryFolder::read(std::string_view name) const
{
    std::ifstream file(path_of(name), std::ios::binary);
    if (!file)
        throw std::runtime_error("cannot read a test file");
    return { std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>() };
}

bool TemporaryFolder::exists(std::string_view name) const
{
    std::error_code error;
    // symlink_status does not follow links, so a dangling symlink still counts as existing.
    return std::filesystem::exists(std::filesystem::symlink_status(path_of(name), error));
}

std::vector<std::string> TemporaryFolder::names() const
{
    std::vector<std::string> names;
    // Unlike the other helpers, this throws filesystem_error if the folder cannot be listed.
    for (const auto& entry : std::filesystem::directory_iterator(m_path))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::uint8_t> bytes_of(std::string_view text)
{
    return { text.begin(), text.end() };
}

std::string text_of(const std::vector<std::uint8_t>& bytes)
{
    return { bytes.begin(), bytes.end() };
}
