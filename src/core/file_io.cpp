#include "core/file_io.h"

#include "core/FileDescriptor.h"
#include "core/os_error.h"
#include "core/utf8.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <optional>
#include <random>
#include <string_view>
#include <utility>

namespace quillmere {

namespace {

// Linux follows at most 40 links when it resolves a path; so do we.
constexpr int max_link_hops = 40;

// Keeps a temporary name within NAME_MAX (255) even for a target whose own
// name is close to it.
constexpr std::size_t max_name_in_temporary = 200;

constexpr std::string_view nul_in_path_error = "path must not contain a NUL character";

// How long a pipe or device may take no data before a save gives up on it.
constexpr int stalled_write_timeout_ms = 5000;

// Reads of files the program made itself (the printed PDF).
constexpr std::uint64_t no_size_limit = UINT64_MAX;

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

// Reads to the end, but never much more than max_bytes, whatever size
// the file reports: pseudo-files report 0 and some never end. Sets
// `too_large` when the file holds more than max_bytes.
Result<std::vector<std::uint8_t>> read_descriptor(
    int descriptor, std::uint64_t reported_size, std::uint64_t max_bytes, bool& too_large)
{
    using Bytes = std::vector<std::uint8_t>;
    Bytes bytes;
    bytes.reserve(static_cast<std::size_t>(std::min(reported_size, max_bytes)));
    too_large = false;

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
            // Always a whole chunk: some pseudo-files (pagemap) refuse reads
            // of odd sizes. The limit may be passed by one chunk at most.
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
        if (bytes.size() > max_bytes) {
            too_large = true;
            return Result<Bytes>::failure(std::string());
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
            if (errno == EAGAIN) {
                // Only pipes and devices, opened without blocking, get here.
                // One that takes nothing for a while has no one reading it,
                // and waiting longer would freeze the window.
                pollfd ready { descriptor, POLLOUT, 0 };
                const int polled = ::poll(&ready, 1, stalled_write_timeout_ms);
                if (polled > 0 || (polled < 0 && errno == EINTR))
                    continue;
                if (polled == 0)
                    return Status::failure(std::string(stalled_write_message));
            }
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

// Devices, pipes, hard-linked files and files whose owner or attributes a
// new file could not take are written where they are: a pipe or a device
// cannot be renamed over, and a rename would cut a hard link and leave the
// other names with the old content. Opened without blocking, so a pipe that
// no one reads is refused at once instead of holding up the window.
Status write_in_place(const std::string& path, std::span<const std::uint8_t> bytes, int extra_flags)
{
    FileDescriptor descriptor(
        ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW | extra_flags, 0666));
    if (!descriptor.valid()) {
        const int error = errno;
        struct stat status { };
        if (error == ENXIO && ::stat(path.c_str(), &status) == 0 && S_ISFIFO(status.st_mode))
            return Status::failure(std::string(pipe_without_reader_message));
        return failure_from_errno(error);
    }
    struct stat status { };
    if (::fstat(descriptor.get(), &status) != 0)
        return failure_from_errno(errno);
    // Truncated only once it is known to be a file: a device is written
    // as it is.
    if (S_ISREG(status.st_mode) && ::ftruncate(descriptor.get(), 0) != 0)
        return failure_from_errno(errno);
    return write_and_close(std::move(descriptor), bytes);
}

// Follows a chain of symbolic links to the path that a write would really
// change, so that the link itself stays a link. A link whose destination is
// missing is refused: in a folder someone else controls it may point at a
// file the user never meant to create (~/.ssh/authorized_keys).
Result<std::string> resolve_symbolic_links(std::string path)
{
    for (int hop = 0; hop <= max_link_hops; ++hop) {
        struct stat status { };
        // Any other failure here (missing folder, no access) is left for the
        // open or create that follows, which reports it.
        if (lstat(path.c_str(), &status) != 0) {
            if (hop > 0 && errno == ENOENT)
                return Result<std::string>::failure(std::string(dangling_link_message));
            return Result<std::string>::success(std::move(path));
        }
        if (!S_ISLNK(status.st_mode))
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

// The start of a name, cut at a character boundary so that a name which was
// UTF-8 stays UTF-8 (a file manager shows a cut character as garbage).
std::string name_start(const std::string& name)
{
    if (name.size() <= max_name_in_temporary)
        return name;
    std::size_t length = max_name_in_temporary;
    while (length > 0 && (static_cast<unsigned char>(name[length]) & 0xC0) == 0x80)
        --length;
    return name.substr(0, length);
}

// Removes a temporary file when it goes out of scope, unless it was put in
// place; so every way out of a failed save cleans up.
class TemporaryName {
public:
    TemporaryName() = default;
    explicit TemporaryName(std::string path)
        : m_path(std::move(path))
    {
    }
    TemporaryName(TemporaryName&& other) noexcept
        : m_path(std::exchange(other.m_path, std::string()))
    {
    }
    TemporaryName& operator=(TemporaryName&& other) noexcept
    {
        if (this != &other) {
            remove();
            m_path = std::exchange(other.m_path, std::string());
        }
        return *this;
    }
    TemporaryName(const TemporaryName&) = delete;
    TemporaryName& operator=(const TemporaryName&) = delete;
    ~TemporaryName() { remove(); }

    const std::string& path() const { return m_path; }
    std::string release() { return std::exchange(m_path, std::string()); }

private:
    void remove()
    {
        if (!m_path.empty())
            ::unlink(std::exchange(m_path, std::string()).c_str());
    }

    std::string m_path;
};

struct Temporary {
    FileDescriptor descriptor;
    TemporaryName name;
    int error_number = 0; // of the failed create when the descriptor is not valid
};

// Creates ".<name>.XXXXXX" beside the target.
Temporary create_temporary_beside(const std::string& target, mode_t mode)
{
    const std::string prefix = folder_of(target) + "." + name_start(name_of(target)) + ".";
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string path = prefix + random_suffix();
        const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, mode);
        if (descriptor >= 0)
            return Temporary { FileDescriptor(descriptor), TemporaryName(std::move(path)) };
        if (errno != EEXIST)
            return Temporary { FileDescriptor(), TemporaryName(), errno };
    }
    return Temporary { FileDescriptor(), TemporaryName(), EEXIST };
}

// Creates the file that will take the target's place, in the target's own
// folder. Unnamed where the file system allows (O_TMPFILE), so that a crash
// part-way leaves nothing behind; it gets a name only just before the rename.
Temporary create_unnamed_beside(const std::string& target, mode_t mode)
{
    // The name is given through /proc/self/fd; without /proc a named file it is.
    if (::access("/proc/self/fd", X_OK) != 0)
        return create_temporary_beside(target, mode);
    const std::string folder = folder_of(target);
    const int descriptor = ::open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
    if (descriptor >= 0)
        return Temporary { FileDescriptor(descriptor), TemporaryName() };
    // Not every file system has unnamed files; a named one serves there.
    if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)
        return create_temporary_beside(target, mode);
    return Temporary { FileDescriptor(), TemporaryName(), errno };
}

// Gives an unnamed file a hidden name beside the target, to rename from.
Status name_beside(Temporary& temporary, const std::string& target)
{
    if (!temporary.name.path().empty())
        return Status::success();
    const std::string prefix = folder_of(target) + "." + name_start(name_of(target)) + ".";
    const std::string self = "/proc/self/fd/" + std::to_string(temporary.descriptor.get());
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string path = prefix + random_suffix();
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            temporary.name = TemporaryName(std::move(path));
            return Status::success();
        }
        if (errno != EEXIST)
            return failure_from_errno(errno);
    }
    return failure_from_errno(EEXIST);
}

// The names of a file's extended attributes, or nullopt when they cannot be
// listed. A file system without them has none.
std::optional<std::vector<std::string>> attribute_names(const std::function<ssize_t(char*, std::size_t)>& list)
{
    std::string buffer;
    for (;;) {
        const ssize_t needed = list(nullptr, 0);
        if (needed < 0)
            return errno == ENOTSUP ? std::optional(std::vector<std::string>()) : std::nullopt;
        buffer.resize(static_cast<std::size_t>(needed));
        const ssize_t length = list(buffer.data(), buffer.size());
        if (length >= 0) {
            buffer.resize(static_cast<std::size_t>(length));
            break;
        }
        if (errno != ERANGE)
            return std::nullopt;
    }
    std::vector<std::string> names;
    for (std::size_t start = 0; start < buffer.size();) {
        const std::size_t end = buffer.find('\0', start);
        names.push_back(buffer.substr(start, end - start));
        start = end == std::string::npos ? buffer.size() : end + 1;
    }
    return names;
}

std::optional<std::string> attribute_value(const std::string& path, const std::string& name)
{
    std::string value;
    for (;;) {
        const ssize_t needed = ::lgetxattr(path.c_str(), name.c_str(), nullptr, 0);
        if (needed < 0)
            return std::nullopt;
        value.resize(static_cast<std::size_t>(needed));
        const ssize_t length = ::lgetxattr(path.c_str(), name.c_str(), value.data(), value.size());
        if (length >= 0) {
            value.resize(static_cast<std::size_t>(length));
            return value;
        }
        if (errno != ERANGE)
            return std::nullopt;
    }
}

// Gives the new file the old one's owner, group, extended attributes
// (access control lists among them) and mode. Returns false when any of
// them cannot be carried over; the caller then writes in place, since a
// save must not quietly hand a file to another owner or drop its ACL.
bool take_over_attributes(int descriptor, const std::string& original, const struct stat& replaced)
{
    struct stat fresh { };
    if (::fstat(descriptor, &fresh) != 0)
        return false;
    if ((fresh.st_uid != replaced.st_uid || fresh.st_gid != replaced.st_gid)
        && ::fchown(descriptor, replaced.st_uid, replaced.st_gid) != 0)
        return false;

    const auto wanted
        = attribute_names([&](char* list, std::size_t size) { return ::llistxattr(original.c_str(), list, size); });
    const auto present
        = attribute_names([&](char* list, std::size_t size) { return ::flistxattr(descriptor, list, size); });
    if (!wanted || !present)
        return false;
    // A folder's default ACL gives every new file an ACL of its own; the old
    // file's attributes hold, so anything it did not have goes.
    for (const auto& name : *present) {
        if (std::find(wanted->begin(), wanted->end(), name) == wanted->end()
            && ::fremovexattr(descriptor, name.c_str()) != 0)
            return false;
    }
    // Before the mode: a read-only mode would forbid setting user attributes.
    for (const auto& name : *wanted) {
        const auto value = attribute_value(original, name);
        if (!value || ::fsetxattr(descriptor, name.c_str(), value->data(), value->size(), 0) != 0)
            return false;
    }
    // Last, since chown clears set-user-ID bits; with an ACL the group bits
    // are its mask, which the old mode holds already.
    return ::fchmod(descriptor, replaced.st_mode & 07777) == 0;
}

void sync_folder_of(const std::string& path)
{
    const std::string folder = folder_of(path);
    FileDescriptor descriptor(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // Only makes the rename durable sooner; the save already succeeded.
    if (descriptor.valid())
        static_cast<void>(::fsync(descriptor.get()));
}

// On disk before the rename, so a crash cannot leave an empty file where the
// old one was; then renamed over the target.
Status put_in_place(Temporary& temporary, const std::string& target)
{
    if (::fsync(temporary.descriptor.get()) != 0)
        return failure_from_errno(errno);
    if (auto named = name_beside(temporary, target); !named)
        return named;
    if (const int error = temporary.descriptor.close())
        return failure_from_errno(error);
    if (::rename(temporary.name.path().c_str(), target.c_str()) != 0)
        return failure_from_errno(errno);
    temporary.name.release();
    sync_folder_of(target);
    return Status::success();
}

enum class Route { Create, Replace, InPlace };

struct WritePlan {
    Route route;
    // The file really written: symbolic links followed.
    std::string target;
    int open_flags = 0; // for InPlace
    struct stat existing { };
};

// Decides how a save reaches its target without any side effect on it.
Result<WritePlan> plan_write(const std::string& path)
{
    if (has_nul(path))
        return Result<WritePlan>::failure(std::string(nul_in_path_error));
    if (!names_a_file(path))
        return Result<WritePlan>::success(WritePlan { Route::InPlace, path, O_CREAT });

    auto resolved = resolve_symbolic_links(path);
    if (!resolved)
        return Result<WritePlan>::failure(resolved.error());
    WritePlan plan { Route::Replace, std::move(resolved).value() };
    if (!names_a_file(plan.target)) {
        plan.route = Route::InPlace;
        plan.open_flags = O_CREAT;
        return Result<WritePlan>::success(std::move(plan));
    }

    if (::lstat(plan.target.c_str(), &plan.existing) != 0) {
        if (errno != ENOENT)
            return Result<WritePlan>::failure(os_error_text(errno));
        plan.route = Route::Create;
        return Result<WritePlan>::success(std::move(plan));
    }
    if (!S_ISREG(plan.existing.st_mode) || plan.existing.st_nlink > 1) {
        plan.route = Route::InPlace;
        return Result<WritePlan>::success(std::move(plan));
    }

    // Renaming over a file would also succeed where writing to it is denied
    // (a read-only file in a writable folder); ask the file itself first.
    FileDescriptor probe(::open(plan.target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW));
    if (!probe.valid())
        return Result<WritePlan>::failure(os_error_text(errno));
    probe.close();

    // In a sticky folder such as /tmp only the owner may rename over a
    // file; someone else's writable file there can only be written in it.
    struct stat folder { };
    const std::string folder_path = folder_of(plan.target);
    if (::stat(folder_path.empty() ? "." : folder_path.c_str(), &folder) == 0 && (folder.st_mode & S_ISVTX)
        && plan.existing.st_uid != ::geteuid() && folder.st_uid != ::geteuid())
        plan.route = Route::InPlace;
    return Result<WritePlan>::success(std::move(plan));
}

Status create_new(const std::string& target, std::span<const std::uint8_t> bytes)
{
    // Mode 0666, so that the umask and default ACLs of the folder apply as
    // for any new file.
    Temporary temporary = create_unnamed_beside(target, 0666);
    if (!temporary.descriptor.valid())
        return failure_from_errno(temporary.error_number);
    if (auto written = write_all(temporary.descriptor.get(), bytes); !written)
        return written;
    return put_in_place(temporary, target);
}

Status replace(const WritePlan& plan, std::span<const std::uint8_t> bytes)
{
    // Private until it has taken the old file's attributes.
    Temporary temporary = create_unnamed_beside(plan.target, 0600);
    if (!temporary.descriptor.valid()) {
        // A folder we may not add to can still hold a file we may write;
        // then writing in place is the only way to do what was asked.
        const int error = temporary.error_number;
        if (error == EACCES || error == EPERM)
            return write_in_place(plan.target, bytes, 0);
        return failure_from_errno(error);
    }
    if (auto written = write_all(temporary.descriptor.get(), bytes); !written)
        return written;
    if (!take_over_attributes(temporary.descriptor.get(), plan.target, plan.existing)) {
        // The new file could not become like the old one (another owner,
        // an attribute the system will not copy); the temporary goes.
        temporary = Temporary {};
        return write_in_place(plan.target, bytes, 0);
    }
    return put_in_place(temporary, plan.target);
}

Status write_planned(const WritePlan& plan, std::span<const std::uint8_t> bytes)
{
    switch (plan.route) {
    case Route::Create:
        return create_new(plan.target, bytes);
    case Route::Replace:
        return replace(plan, bytes);
    case Route::InPlace:
        break;
    }
    return write_in_place(plan.target, bytes, plan.open_flags);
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

static std::string too_large_message(std::optional<std::uint64_t> size, std::uint64_t max_bytes)
{
    const std::string limit = size_text(max_bytes) + " that Quillmere can show";
    if (size)
        return "The file is " + size_text(*size) + ", larger than the " + limit;
    return "The file is larger than the " + limit;
}

FileRead read_regular_file(const std::string& path, std::uint64_t max_bytes)
{
    const auto failed = [](FileRead::Outcome outcome, int error_number, std::string message) {
        return FileRead { outcome, error_number, std::move(message), {} };
    };
    const auto system_error = [&failed](int error_number) {
        return failed(FileRead::Outcome::SystemError, error_number, os_error_text(error_number));
    };
    const auto not_regular = [&failed](mode_t mode) {
        if (S_ISDIR(mode))
            return failed(FileRead::Outcome::NotRegular, EISDIR, os_error_text(EISDIR));
        return failed(FileRead::Outcome::NotRegular, 0,
            "Only regular files can be opened; this is " + std::string(kind_of(mode)));
    };

    if (has_nul(path))
        return failed(FileRead::Outcome::SystemError, EINVAL, std::string(nul_in_path_error));
    // The type is looked at before the file is opened: opening a device
    // can have effects of its own (a tape rewinds, a terminal is taken).
    struct stat named { };
    if (::stat(path.c_str(), &named) != 0)
        return system_error(errno);
    if (!S_ISREG(named.st_mode))
        return not_regular(named.st_mode);

    // Non-blocking and without taking a terminal, in case the name was
    // swapped for a pipe or a device after the look above.
    FileDescriptor descriptor(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!descriptor.valid())
        return system_error(errno);
    struct stat status { };
    if (::fstat(descriptor.get(), &status) != 0)
        return system_error(errno);
    if (!S_ISREG(status.st_mode))
        return not_regular(status.st_mode);
    const auto size = static_cast<std::uint64_t>(status.st_size);
    if (size > max_bytes)
        return failed(FileRead::Outcome::TooLarge, 0, too_large_message(size, max_bytes));
    const int flags = ::fcntl(descriptor.get(), F_GETFL);
    if (flags != -1)
        ::fcntl(descriptor.get(), F_SETFL, flags & ~O_NONBLOCK);

    bool too_large = false;
    auto bytes = read_descriptor(descriptor.get(), size, max_bytes, too_large);
    if (too_large)
        return failed(FileRead::Outcome::TooLarge, 0, too_large_message(std::nullopt, max_bytes));
    if (!bytes)
        return failed(FileRead::Outcome::SystemError, EIO, bytes.error());
    return FileRead { FileRead::Outcome::Read, 0, {}, std::move(bytes).value() };
}

Result<std::vector<std::uint8_t>> read_binary_file(const std::string& path, std::uint64_t max_bytes)
{
    using Bytes = std::vector<std::uint8_t>;
    auto read = read_regular_file(path, max_bytes);
    if (read.outcome != FileRead::Outcome::Read)
        return Result<Bytes>::failure(std::move(read.message));
    return Result<Bytes>::success(std::move(read.bytes));
}

Result<std::string> read_text_file(const std::string& path, std::uint64_t max_bytes)
{
    auto bytes = read_binary_file(path, max_bytes);
    if (!bytes)
        return Result<std::string>::failure(bytes.error());
    const auto& data = bytes.value();
    return decode_text_file(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
}

Status write_file_safely(const std::string& path, std::span<const std::uint8_t> bytes)
{
    auto plan = plan_write(path);
    if (!plan)
        return Status::failure(plan.error());
    return write_planned(plan.value(), bytes);
}

Result<std::string> create_file_beside(const std::string& path)
{
    auto plan = plan_write(path);
    if (!plan)
        return Result<std::string>::failure(plan.error());
    Temporary temporary = create_temporary_beside(plan.value().target, 0600);
    if (!temporary.descriptor.valid())
        return Result<std::string>::failure(os_error_text(temporary.error_number));
    if (const int error = temporary.descriptor.close())
        return Result<std::string>::failure(os_error_text(error));
    return Result<std::string>::success(temporary.name.release());
}

Status place_written_file(const std::string& written, const std::string& path)
{
    Temporary temporary { FileDescriptor(), TemporaryName(written) };
    auto plan = plan_write(path);
    if (!plan)
        return Status::failure(plan.error());
    if (plan.value().route == Route::Replace && folder_of(written) == folder_of(plan.value().target)) {
        temporary.descriptor = FileDescriptor(::open(written.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW));
        if (!temporary.descriptor.valid())
            return failure_from_errno(errno);
        if (take_over_attributes(temporary.descriptor.get(), plan.value().target, plan.value().existing))
            return put_in_place(temporary, plan.value().target);
        temporary.descriptor.close();
    }
    // A new file is made afresh so that it gets the folder's usual mode;
    // anything else is written as write_file_safely would.
    auto bytes = read_binary_file(written, no_size_limit);
    if (!bytes)
        return Status::failure(bytes.error());
    return write_planned(plan.value(), bytes.value());
}

}
