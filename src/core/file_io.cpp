#include "core/file_io.h"

#include "core/FileDescriptor.h"
#include "core/os_error.h"
#include "core/utf8.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <optional>
#include <random>
#include <string_view>

namespace quillmere {

namespace {

// Linux follows at most 40 links when it resolves a path; so do we.
constexpr int max_link_hops = 40;

// Keeps a temporary name within NAME_MAX (255) even for a target whose own
// name is close to it.
constexpr std::size_t max_name_in_temporary = 200;

constexpr std::string_view nul_in_path_error = "path must not contain a NUL character";

Status failure_from_errno(int error_number)
{
    return Status::failure(os_error_text(error_number));
}

bool has_nul(const std::string& path)
{
    return path.find('\0') != std::string::npos;
}

// The folder part including its final "/", or "" for a bare name.
std::string folder_of(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string name_of(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A path whose last part is not a file name ("", "x/", "x/..") cannot be
// replaced by renaming; opening it directly gives the system's own error.
bool names_a_file(const std::string& path)
{
    const std::string name = name_of(path);
    return !name.empty() && name != "." && name != "..";
}

Result<std::vector<std::uint8_t>> read_descriptor(int descriptor)
{
    using Bytes = std::vector<std::uint8_t>;
    Bytes bytes;
    struct stat status { };
    if (fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0)
        bytes.reserve(static_cast<std::size_t>(status.st_size));

    for (;;) {
        ssize_t count = 0;
        if (bytes.size() < bytes.capacity()) {
            const std::size_t filled = bytes.size();
            bytes.resize(bytes.capacity());
            count = ::read(descriptor, bytes.data() + filled, bytes.size() - filled);
            bytes.resize(filled + static_cast<std::size_t>(std::max<ssize_t>(count, 0)));
        } else {
            // A small probe first, so that a file which exactly fills its
            // reservation is not copied into a buffer twice its size just
            // to learn that it has ended.
            std::array<std::uint8_t, 16 * 1024> chunk;
            count = ::read(descriptor, chunk.data(), chunk.size());
            if (count > 0)
                bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + count);
        }
        if (count < 0) {
            if (errno == EINTR)
                continue;
            return Result<Bytes>::failure(os_error_text(errno));
        }
        if (count == 0)
            return Result<Bytes>::success(std::move(bytes));
    }
}

Status write_all(int descriptor, std::span<const std::uint8_t> bytes)
{
    while (!bytes.empty()) {
        const ssize_t count = ::write(descriptor, bytes.data(), bytes.size());
        if (count < 0) {
            if (errno == EINTR)
                continue;
            return failure_from_errno(errno);
        }
        if (count == 0)
            return Status::failure(std::string(write_whole_buffer_error));
        bytes = bytes.subspan(static_cast<std::size_t>(count));
    }
    return Status::success();
}

Status write_and_close(FileDescriptor descriptor, std::span<const std::uint8_t> bytes)
{
    if (auto written = write_all(descriptor.get(), bytes); !written)
        return written;
    if (const int error = descriptor.close())
        return failure_from_errno(error);
    return Status::success();
}

// Devices, FIFOs and hard-linked files are written where they are: a FIFO
// or a device cannot be renamed over, and a rename would cut a hard link and
// leave the other names with the old content.
Status write_in_place(const std::string& path, std::span<const std::uint8_t> bytes, int extra_flags)
{
    FileDescriptor descriptor(::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOCTTY | extra_flags, 0666));
    if (!descriptor.valid())
        return failure_from_errno(errno);
    return write_and_close(std::move(descriptor), bytes);
}

// Follows a chain of symbolic links to the path that a write would really
// change, so that the link itself stays a link. A dangling link resolves to
// its missing destination, which the write then creates, as open() would.
Result<std::string> resolve_symbolic_links(std::string path)
{
    for (int hop = 0; hop <= max_link_hops; ++hop) {
        struct stat status { };
        // Any failure here (missing file, missing folder, no access) is left
        // for the open or create that follows, which reports it.
        if (lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode))
            return Result<std::string>::success(std::move(path));

        std::string destination(static_cast<std::size_t>(status.st_size > 0 ? status.st_size : 255) + 1, '\0');
        for (;;) {
            const ssize_t length = ::readlink(path.c_str(), destination.data(), destination.size());
            if (length < 0)
                return Result<std::string>::failure(os_error_text(errno));
            if (static_cast<std::size_t>(length) < destination.size()) {
                destination.resize(static_cast<std::size_t>(length));
                break;
            }
            // The link changed under us and grew; try again with more room.
            destination.resize(destination.size() * 2);
        }
        path = destination.starts_with('/') ? destination : folder_of(path) + destination;
    }
    return Result<std::string>::failure(os_error_text(ELOOP));
}

std::string random_suffix()
{
    constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937 generator { std::random_device {}() };
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    std::string suffix(6, ' ');
    for (char& character : suffix)
        character = alphabet[pick(generator)];
    return suffix;
}

struct Temporary {
    FileDescriptor descriptor;
    std::string path;
    int error_number = 0; // of the failed create when the descriptor is not valid
};

// Creates ".<name>.XXXXXX" beside the target. A new file gets mode 0666 so
// that the umask and default ACLs of the folder apply as for any new file; a
// replacement starts private and takes the old file's mode later.
Temporary create_temporary_beside(const std::string& target, bool replaces_existing)
{
    const std::string prefix = folder_of(target) + "." + name_of(target).substr(0, max_name_in_temporary) + ".";
    const mode_t mode = replaces_existing ? 0600 : 0666;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string path = prefix + random_suffix();
        const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, mode);
        if (descriptor >= 0)
            return Temporary { FileDescriptor(descriptor), std::move(path) };
        if (errno != EEXIST)
            return Temporary { FileDescriptor(), std::string(), errno };
    }
    return Temporary { FileDescriptor(), std::string(), EEXIST };
}

// Writes everything into the temporary file and makes it look like the file
// it replaces. Leaves the temporary file for the caller to rename or remove.
Status fill_temporary(
    Temporary& temporary, std::span<const std::uint8_t> bytes, const std::optional<struct stat>& replaced)
{
    const int descriptor = temporary.descriptor.get();
    if (auto written = write_all(descriptor, bytes); !written)
        return written;
    if (replaced) {
        // Keep the owner when we are allowed to (root saving someone else's
        // file); otherwise the file becomes ours, as with any editor that
        // saves by renaming. The mode is set after, since chown clears
        // set-user-ID bits.
        if (replaced->st_uid != ::geteuid() || replaced->st_gid != ::getegid())
            static_cast<void>(::fchown(descriptor, replaced->st_uid, replaced->st_gid));
        if (::fchmod(descriptor, replaced->st_mode & 07777) != 0)
            return failure_from_errno(errno);
    }
    // On disk before the rename, so a crash cannot leave an empty file
    // where the old one was.
    if (::fsync(descriptor) != 0)
        return failure_from_errno(errno);
    if (const int error = temporary.descriptor.close())
        return failure_from_errno(error);
    return Status::success();
}

void sync_folder_of(const std::string& path)
{
    const std::string folder = folder_of(path);
    FileDescriptor descriptor(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // Only makes the rename durable sooner; the save already succeeded.
    if (descriptor.valid())
        static_cast<void>(::fsync(descriptor.get()));
}

Status replace_through_temporary(
    const std::string& target, std::span<const std::uint8_t> bytes, const std::optional<struct stat>& replaced)
{
    Temporary temporary = create_temporary_beside(target, replaced.has_value());
    if (!temporary.descriptor.valid()) {
        // A folder we may not add to can still hold a file we may write;
        // then writing in place is the only way to do what was asked.
        const int error = temporary.error_number;
        if (replaced && (error == EACCES || error == EPERM))
            return write_in_place(target, bytes, 0);
        return failure_from_errno(error);
    }

    auto filled = fill_temporary(temporary, bytes, replaced);
    if (filled && ::rename(temporary.path.c_str(), target.c_str()) != 0)
        filled = failure_from_errno(errno);
    if (!filled) {
        ::unlink(temporary.path.c_str());
        return filled;
    }
    sync_folder_of(target);
    return Status::success();
}

}

std::string size_text(std::uint64_t bytes)
{
    constexpr double mebibyte = 1024.0 * 1024.0;
    char text[64];
    if (bytes < 1024 * 1024)
        std::snprintf(text, sizeof text, "%.1f KB", static_cast<double>(bytes) / 1024.0);
    else
        std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / mebibyte);
    return text;
}

static std::string_view kind_of(mode_t mode)
{
    if (S_ISFIFO(mode))
        return "a named pipe";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "a device";
    if (S_ISSOCK(mode))
        return "a socket";
    return "not a regular file";
}

Result<std::vector<std::uint8_t>> read_binary_file(const std::string& path, std::uint64_t max_bytes)
{
    using Bytes = std::vector<std::uint8_t>;
    if (has_nul(path))
        return Result<Bytes>::failure(std::string(nul_in_path_error));
    // Non-blocking, so that opening a pipe with no writer returns at once.
    FileDescriptor descriptor(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!descriptor.valid())
        return Result<Bytes>::failure(os_error_text(errno));
    struct stat status { };
    if (fstat(descriptor.get(), &status) != 0)
        return Result<Bytes>::failure(os_error_text(errno));
    if (S_ISDIR(status.st_mode))
        return Result<Bytes>::failure(os_error_text(EISDIR));
    if (!S_ISREG(status.st_mode))
        return Result<Bytes>::failure(
            "Only regular files can be opened; this is " + std::string(kind_of(status.st_mode)));
    const auto size = static_cast<std::uint64_t>(status.st_size);
    if (size > max_bytes) {
        return Result<Bytes>::failure("The file is " + size_text(size) + ", larger than the " + size_text(max_bytes)
            + " that Quillmere can show");
    }
    const int flags = fcntl(descriptor.get(), F_GETFL);
    if (flags != -1)
        fcntl(descriptor.get(), F_SETFL, flags & ~O_NONBLOCK);
    return read_descriptor(descriptor.get());
}

Result<std::string> read_text_file(const std::string& path, std::uint64_t max_bytes)
{
    auto bytes = read_binary_file(path, max_bytes);
    if (!bytes)
        return Result<std::string>::failure(bytes.error());
    const auto& data = bytes.value();
    const std::string_view view(reinterpret_cast<const char*>(data.data()), data.size());
    return Result<std::string>::success(strip_leading_byte_order_marks(decode_utf8_lossy(view)));
}

Status write_file_safely(const std::string& path, std::span<const std::uint8_t> bytes)
{
    if (has_nul(path))
        return Status::failure(std::string(nul_in_path_error));
    if (!names_a_file(path))
        return write_in_place(path, bytes, O_CREAT);

    auto resolved = resolve_symbolic_links(path);
    if (!resolved)
        return Status::failure(resolved.error());
    const std::string& target = resolved.value();
    if (!names_a_file(target))
        return write_in_place(target, bytes, O_CREAT);

    struct stat status { };
    if (::stat(target.c_str(), &status) != 0) {
        if (errno != ENOENT)
            return failure_from_errno(errno);
        return replace_through_temporary(target, bytes, std::nullopt);
    }
    if (!S_ISREG(status.st_mode) || status.st_nlink > 1)
        return write_in_place(target, bytes, 0);

    // Renaming over a file would also succeed where writing to it is denied
    // (a read-only file in a writable folder); ask the file itself first.
    FileDescriptor probe(::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!probe.valid())
        return failure_from_errno(errno);
    probe.close();
    return replace_through_temporary(target, bytes, status);
}

}
