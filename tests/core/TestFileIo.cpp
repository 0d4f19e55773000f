/*
 * Tests write_file_safely and its helpers, create_file_beside and place_written_file. A save
 * writes a sibling temporary and puts it over the target. It writes into the existing file instead
 * when the target is hard-linked, a pipe or a device, or when a new file could not be made there
 * or given the old owner. The cases cover failed and interrupted writes, permissions, attributes
 * and ACLs, links of every kind, long names and folders the process cannot write. Root-only cases
 * skip themselves otherwise, and some fork so a child can change user or be killed mid-write apart
 * from the test runner.
 */
#include "core/FileDescriptor.h"
#include "core/file_io.h"
#include "core/os_error.h"
#include "core/utf8.h"

#include "TemporaryFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <csignal>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <tuple>

namespace {

using quillmere::FileDescriptor;
using quillmere::write_file_safely;

quillmere::Status write_text(const std::string& path, std::string_view text)
{
    const auto bytes = bytes_of(text);
    return write_file_safely(path, bytes);
}

// Keeps the permission bits, including setuid, setgid and sticky, and drops the file-type bits.
mode_t mode_of(const std::string& path)
{
    struct stat status { };
    EXPECT_EQ(::stat(path.c_str(), &status), 0);
    return status.st_mode & 07777;
}

bool running_as_root()
{
    // The effective user decides permission checks, so that is the id compared.
    return ::geteuid() == 0;
}

// Caps the size of files this process may write, which makes a write fail
// part-way as a full disk would. SIGXFSZ is ignored so the write reports
// EFBIG instead of ending the process.
class FileSizeLimit {
public:
    // The old limit and SIGXFSZ handler are saved first so the destructor can restore both. Only
    // the soft limit is lowered, so raising it back needs no privilege.
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &m_previous);
        m_previous_handler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = m_previous;
        limited.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limited);
    }
    // Runs at the end of the test's inner block, so the checks that follow run without the cap.
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_previous);
        std::signal(SIGXFSZ, m_previous_handler);
    }

private:
    rlimit m_previous {};
    void (*m_previous_handler)(int) = nullptr;
};

class FileIo : public testing::Test {
protected:
    TemporaryFolder folder;
};

TEST_F(FileIo, AFailedWriteKeepsTheOldContentAndLeavesNothingBehind)
{
    folder.write("notes.txt", "old content");
    // 1 MiB against a 64 KiB cap, so the write must fail part-way with EFBIG.
    const std::string large(1 << 20, 'x');
    quillmere::Status written = quillmere::Status::success();
    {
        FileSizeLimit limit(64 * 1024);
        written = write_text(folder.path_of("notes.txt"), large);
    }
    ASSERT_FALSE(written.ok());
    EXPECT_EQ(written.error(), quillmere::os_error_text(EFBIG));
    EXPECT_EQ(folder.read("notes.txt"), "old content");
    // Only the original name is left, so the partly written temporary was removed.
    EXPECT_EQ(folder.names(), std::vector<std::string>({ "notes.txt" }));
}

TEST_F(FileIo, AFailedWriteOfANewFileCreatesNothing)
{
    quillmere::Status written = quillmere::Status::success();
    {
        FileSizeLimit limit(4096);
        written = write_text(folder.path_of("new.txt"), std::string(100000, 'x'));
    }
    EXPECT_FALSE(written.ok());
    // With a new target, the failed temporary is removed and no target appears.
    EXPECT_TRUE(folder.names().empty());
}

TEST_F(FileIo, ReplacingAFileLeavesOnlyTheFileWithItsNewContent)
{
    // The old content is longer, so no tail of it may survive past the new bytes.
    folder.write("notes.txt", "a much longer old content than the new one");
    ASSERT_TRUE(write_text(folder.path_of("notes.txt"), "new").ok());
    EXPECT_EQ(folder.read("notes.txt"), "new");
    EXPECT_EQ(folder.names(), std::vector<std::string>({ "notes.txt" }));
}

TEST_F(FileIo, ReplacingKeepsThePermissionBits)
{
    // Each mode must be copied exactly from the old file rather than derived from the umask.
    for (const mode_t mode : { 0640, 0600, 0755, 0604 }) {
        folder.write("kept.txt", "old");
        ASSERT_EQ(::chmod(folder.path_of("kept.txt").c_str(), mode), 0);
        ASSERT_TRUE(write_text(folder.path_of("kept.txt"), "new").ok());
        EXPECT_EQ(mode_of(folder.path_of("kept.txt")), mode);
        EXPECT_EQ(folder.read("kept.txt"), "new");
    }
}

TEST_F(FileIo, ANewFileGetsTheUsualModeUnderTheUmask)
{
    // 0666 under umask 027 gives 0640. The umask is process-wide, so it is put back straight after
    // the call.
    const mode_t previous = ::umask(027);
    const auto written = write_text(folder.path_of("fresh.txt"), "data");
    ::umask(previous);
    ASSERT_TRUE(written.ok());
    EXPECT_EQ(mode_of(folder.path_of("fresh.txt")), 0640u);
}

TEST_F(FileIo, ASymbolicLinkStaysALinkAndItsDestinationGetsTheContent)
{
    ::mkdir(folder.path_of("real").c_str(), 0755);
    folder.write("real/target.md", "old");
    // A mode other than the default shows whether the destination's own bits are kept.
    ASSERT_EQ(::chmod(folder.path_of("real/target.md").c_str(), 0640), 0);
    // A relative link to a relative link, so both forms are followed.
    ASSERT_EQ(::symlink("real/target.md", folder.path_of("first").c_str()), 0);
    ASSERT_EQ(::symlink("first", folder.path_of("second").c_str()), 0);

    // Writing through "second" must resolve second, then first, then real/target.md, each relative
    // to the link's folder.
    ASSERT_TRUE(write_text(folder.path_of("second"), "new").ok());

    EXPECT_EQ(folder.read("real/target.md"), "new");
    EXPECT_EQ(mode_of(folder.path_of("real/target.md")), 0640u);
    struct stat status { };
    ASSERT_EQ(::lstat(folder.path_of("second").c_str(), &status), 0);
    EXPECT_TRUE(S_ISLNK(status.st_mode));
    ASSERT_EQ(::lstat(folder.path_of("first").c_str(), &status), 0);
    EXPECT_TRUE(S_ISLNK(status.st_mode));
    // Both links are still links, and no temporary is left beside them.
    EXPECT_EQ(folder.names(), std::vector<std::string>({ "first", "real", "second" }));
}

TEST_F(FileIo, ADanglingLinkIsRefusedAndNothingIsCreated)
{
    ::mkdir(folder.path_of("keys").c_str(), 0700);
    // Absolute and relative destinations, directly and through a second link.
    ASSERT_EQ(::symlink(folder.path_of("keys/authorized_keys").c_str(), folder.path_of("README.txt").c_str()), 0);
    ASSERT_EQ(::symlink("keys/missing", folder.path_of("relative").c_str()), 0);
    ASSERT_EQ(::symlink("README.txt", folder.path_of("chained").c_str()), 0);
    for (const auto* name : { "README.txt", "relative", "chained" }) {
        const auto written = write_text(folder.path_of(name), "ssh-ed25519 AAAA");
        ASSERT_FALSE(written.ok()) << name;
        EXPECT_EQ(written.error(), quillmere::dangling_link_message);
        // create_file_beside refuses the same names, so the file-writing path cannot create
        // through them either.
        EXPECT_FALSE(quillmere::create_file_beside(folder.path_of(name)).ok()) << name;
    }
    EXPECT_EQ(folder.names(), std::vector<std::string>({ "README.txt", "chained", "keys", "relative" }));
    // Neither destination was created.
    EXPECT_EQ(::access(folder.path_of("keys/authorized_keys").c_str(), F_OK), -1);
    EXPECT_EQ(::access(folder.path_of("keys/missing").c_str(), F_OK), -1);
}

TEST_F(FileIo, ALinkLoopFailsWithTheSystemMessage)
{
    // The two links point at each other, so resolving them fails with ELOOP's system message.
    ASSERT_EQ(::symlink("b", folder.path_of("a").c_str()), 0);
    ASSERT_EQ(::symlink("a", folder.path_of("b").c_str()), 0);
    const auto written = write_text(folder.path_of("a"), "data");
    ASSERT_FALSE(written.ok());
    EXPECT_EQ(written.error(), quillmere::os_error_text(ELOOP));
}

TEST_F(FileIo, AHardLinkedFileIsWrittenInPlaceSoEveryNameSeesIt)
{
    folder.write("one.txt", "old");
    // Two names for one inode; replacing one name by a new file would leave the other with the old
    // content.
    ASSERT_EQ(::link(folder.path_of("one.txt").c_str(), folder.path_of("two.txt").c_str()), 0);
    ASSERT_TRUE(write_text(folder.path_of("one.txt"), "new").ok());
    EXPECT_EQ(folder.read("one.txt"), "new");
    EXPECT_EQ(folder.read("two.txt"), "new");
}

TEST_F(FileIo, AFifoIsWrittenInPlace)
{
    const std::string fifo = folder.path_of("pipe");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // A reader that is already there, as a program reading the pipe is.
    FileDescriptor reader(::open(fifo.c_str(), O_RDONLY | O_NONBLOCK));
    ASSERT_TRUE(reader.valid());
    ASSERT_TRUE(write_text(fifo, "through the pipe").ok());
    char buffer[256];
    const ssize_t count = ::read(reader.get(), buffer, sizeof buffer);
    ASSERT_GT(count, 0);
    EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(count)), "through the pipe");
    struct stat status { };
    ASSERT_EQ(::lstat(fifo.c_str(), &status), 0);
    // The pipe is still a FIFO, not replaced by a regular file.
    EXPECT_TRUE(S_ISFIFO(status.st_mode));
}

TEST_F(FileIo, AFifoNoOneReadsIsRefusedAtOnce)
{
    const std::string fifo = folder.path_of("pipe");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_EQ(::symlink("pipe", folder.path_of("link").c_str()), 0);
    // Run apart, so that a write that blocks fails the test instead of
    // hanging it; a late writer is released by opening the pipe for reading.
    for (const auto* name : { "pipe", "link" }) {
        // Run through async with a 20 s wait. On a timeout, opening a reader releases the blocked
        // write so the future's destructor, which waits for it, can return.
        auto written = std::async(std::launch::async, [&] { return write_text(folder.path_of(name), "nobody"); });
        if (written.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
            FileDescriptor release(::open(fifo.c_str(), O_RDONLY | O_NONBLOCK));
            FAIL() << "writing to a pipe without a reader blocked: " << name;
        }
        const auto status = written.get();
        ASSERT_FALSE(status.ok()) << name;
        EXPECT_EQ(status.error(), quillmere::pipe_without_reader_message);
    }
}

TEST_F(FileIo, ADeviceIsWrittenInPlace)
{
    // A terminal of the test's own, never a device of the machine's such as
    // /dev/null, which a faulty save run as root would replace by a file.
    FileDescriptor master(::posix_openpt(O_RDWR | O_NOCTTY));
    ASSERT_TRUE(master.valid());
    // Both calls must succeed before the terminal named by ptsname can be opened for writing.
    ASSERT_EQ(::grantpt(master.get()), 0);
    ASSERT_EQ(::unlockpt(master.get()), 0);
    const std::string device = ::ptsname(master.get());
    // The link makes the save follow it to the device rather than to a file of its own.
    ASSERT_EQ(::symlink(device.c_str(), folder.path_of("terminal").c_str()), 0);
    ASSERT_TRUE(write_text(folder.path_of("terminal"), "shown").ok());

    char buffer[64];
    // Bytes written to the terminal side are read back from the master.
    const ssize_t count = ::read(master.get(), buffer, sizeof buffer);
    ASSERT_GT(count, 0);
    EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(count)), "shown");
    struct stat status { };
    ASSERT_EQ(::stat(device.c_str(), &status), 0);
    EXPECT_TRUE(S_ISCHR(status.st_mode));
}

TEST_F(FileIo, AVeryLongNameStillGetsASiblingFile)
{
    // 254 bytes, close to the usual 255-byte name limit, so a temporary named after it must be cut
    // short.
    const std::string name = std::string(250, 'n') + ".txt";
    folder.write(name, "old");
    ASSERT_TRUE(write_text(folder.path_of(name), "new").ok());
    EXPECT_EQ(folder.read(name), "new");
    EXPECT_EQ(folder.names(), std::vector<std::string>({ name }));
}

TEST_F(FileIo, ARelativePathIsWrittenInTheWorkingFolder)
{
    char previous[4096];
    ASSERT_NE(::getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(::chdir(folder.path().c_str()), 0);
    const auto written = write_text("plain.txt", "here");
    ASSERT_EQ(::chdir(previous), 0);
    ASSERT_TRUE(written.ok());
    EXPECT_EQ(folder.read("plain.txt"), "here");
}

TEST_F(FileIo, APathWithANulByteIsRefused)
{
    // The explicit length keeps the NUL inside the path.
    const std::string path = folder.path_of("a") + std::string("\0.txt", 5);
    EXPECT_FALSE(write_text(path, "data").ok());
    EXPECT_FALSE(quillmere::read_binary_file(path).ok());
    // Nothing was created under the part of the name before the NUL.
    EXPECT_TRUE(folder.names().empty());
}

TEST_F(FileIo, AReadOnlyFileIsNotReplaced)
{
    if (running_as_root())
        GTEST_SKIP() << "root may write any file";
    folder.write("locked.txt", "old");
    // The folder is still writable, so a rename over the file would succeed; the save must refuse
    // with EACCES instead and keep the old content.
    ASSERT_EQ(::chmod(folder.path_of("locked.txt").c_str(), 0444), 0);
    const auto written = write_text(folder.path_of("locked.txt"), "new");
    ASSERT_FALSE(written.ok());
    EXPECT_EQ(written.error(), quillmere::os_error_text(EACCES));
    EXPECT_EQ(folder.read("locked.txt"), "old");
}

TEST_F(FileIo, AWritableFileInAReadOnlyFolderIsWrittenInPlace)
{
    if (running_as_root())
        GTEST_SKIP() << "root may write in any folder";
    ::mkdir(folder.path_of("shut").c_str(), 0755);
    folder.write("shut/open.txt", "old");
    // With the folder at 0555 nothing can be made beside the file, so the writable file is written
    // directly, while a new name fails with EACCES.
    ASSERT_EQ(::chmod(folder.path_of("shut").c_str(), 0555), 0);
    EXPECT_TRUE(write_text(folder.path_of("shut/open.txt"), "new").ok());
    EXPECT_EQ(folder.read("shut/open.txt"), "new");
    const auto created = write_text(folder.path_of("shut/other.txt"), "new");
    EXPECT_EQ(created.error(), quillmere::os_error_text(EACCES));
}

TEST(OsError, FormsTheMessageWithItsCode)
{
    // The message is the C library's text followed by "(os error N)"; an unknown code still gets
    // the library's text.
    EXPECT_EQ(quillmere::os_error_text(ENOENT), "No such file or directory (os error 2)");
    EXPECT_EQ(quillmere::os_error_text(EACCES), "Permission denied (os error 13)");
    EXPECT_EQ(quillmere::os_error_text(99999), "Unknown error 99999 (os error 99999)");
}

}

namespace {

using quillmere::create_file_beside;
using quillmere::place_written_file;

// Reads up to 4096 bytes of an extended attribute; nullopt when the attribute is absent or cannot
// be read.
std::optional<std::string> attribute(const std::string& path, const char* name)
{
    std::string value(4096, '\0');
    const ssize_t length = ::getxattr(path.c_str(), name, value.data(), value.size());
    if (length < 0)
        return std::nullopt;
    value.resize(static_cast<std::size_t>(length));
    return value;
}

// An access ACL in the kernel's form: owner rw, user 65534 r, group r,
// mask r, others nothing.
std::string access_control_list()
{
    std::string acl;
    // Appends value's low size bytes, lowest first.
    const auto put = [&acl](std::uint32_t value, int size) {
        for (int byte = 0; byte < size; ++byte)
            acl.push_back(static_cast<char>(value >> (8 * byte) & 0xFF));
    };
    put(2, 4);
    const std::uint32_t no_id = 0xFFFFFFFF;
    // Each entry is a 2-byte tag, 2-byte permissions and a 4-byte id.
    for (const auto& [tag, permissions, id] : { std::tuple { 0x01u, 6u, no_id }, std::tuple { 0x02u, 4u, 65534u },
             std::tuple { 0x04u, 4u, no_id }, std::tuple { 0x10u, 4u, no_id }, std::tuple { 0x20u, 0u, no_id } }) {
        put(tag, 2);
        put(permissions, 2);
        put(id, 4);
    }
    return acl;
}

ino_t inode_of(const std::string& path)
{
    struct stat status { };
    EXPECT_EQ(::stat(path.c_str(), &status), 0);
    return status.st_ino;
}

// Saves through both writers: bytes, and a finished file put in place as
// the PDF printer does.
quillmere::Status save_by(bool through_file, const std::string& path, std::string_view text)
{
    // Saves either through write_text or through the PDF route below.
    if (!through_file)
        return write_text(path, text);
    // The temporary is opened by path, truncated, written, closed, then moved over the target.
    auto written = create_file_beside(path);
    if (!written)
        return quillmere::Status::failure(written.error());
    const int descriptor = ::open(written.value().c_str(), O_WRONLY | O_TRUNC);
    EXPECT_GE(descriptor, 0);
    EXPECT_EQ(::write(descriptor, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    ::close(descriptor);
    return place_written_file(written.value(), path);
}

}

TEST_F(FileIo, ReplacingKeepsExtendedAttributesAndTheAccessControlList)
{
    const std::string acl = access_control_list();
    for (const bool through_file : { false, true }) {
        const std::string path = folder.path_of("shared.md");
        folder.write("shared.md", "old");
        ASSERT_EQ(::setxattr(path.c_str(), "user.origin", "camera", 6, 0), 0);
        ASSERT_EQ(::setxattr(path.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0), 0);
        // With an ACL the group bits show the mask, so the mode reads 0640.
        const mode_t mode = mode_of(path);
        ASSERT_EQ(mode, 0640u);

        ASSERT_TRUE(save_by(through_file, path, "new").ok());
        EXPECT_EQ(folder.read("shared.md"), "new");
        EXPECT_EQ(attribute(path, "user.origin"), "camera");
        EXPECT_EQ(attribute(path, "system.posix_acl_access"), acl);
        EXPECT_EQ(mode_of(path), mode);
        EXPECT_EQ(folder.names(), std::vector<std::string>({ "shared.md" }));
        ::unlink(path.c_str());
    }
}

TEST_F(FileIo, ANewFileGetsNoAttributesTheFolderDidNotGiveIt)
{
    for (const bool through_file : { false, true }) {
        // 0666 under umask 022 gives 0644. The folder has no default ACL, so none may appear on
        // the new file.
        const mode_t previous = ::umask(022);
        const auto written = save_by(through_file, folder.path_of("fresh.md"), "data");
        ::umask(previous);
        ASSERT_TRUE(written.ok()) << written.error();
        EXPECT_EQ(mode_of(folder.path_of("fresh.md")), 0644u);
        EXPECT_EQ(attribute(folder.path_of("fresh.md"), "system.posix_acl_access"), std::nullopt);
        EXPECT_EQ(folder.names(), std::vector<std::string>({ "fresh.md" }));
        ::unlink(folder.path_of("fresh.md").c_str());
    }
}

TEST_F(FileIo, SomeoneElsesFileKeepsItsOwnerAndInAStickyFolderIsWrittenInPlace)
{
    if (!running_as_root())
        GTEST_SKIP() << "only root can give a file to someone else";
    const uid_t other = 65534;
    for (const bool through_file : { false, true }) {
        // Owned by another user in a folder of ours: replaced, owner kept.
        folder.write("theirs.md", "old");
        // The owner and group are handed to 65534; the save must leave both unchanged.
        ASSERT_EQ(::chown(folder.path_of("theirs.md").c_str(), other, other), 0);
        ASSERT_TRUE(save_by(through_file, folder.path_of("theirs.md"), "new").ok());
        struct stat status { };
        ASSERT_EQ(::stat(folder.path_of("theirs.md").c_str(), &status), 0);
        EXPECT_EQ(status.st_uid, other);
        EXPECT_EQ(status.st_gid, other);
        EXPECT_EQ(folder.read("theirs.md"), "new");

        // In a sticky folder of someone else's, as /tmp is: only written in.
        ::mkdir(folder.path_of("sticky").c_str(), 01777);
        ASSERT_EQ(::chmod(folder.path_of("sticky").c_str(), 01777), 0);
        ASSERT_EQ(::chown(folder.path_of("sticky").c_str(), other, other), 0);
        folder.write("sticky/shared.md", "old");
        ASSERT_EQ(::chown(folder.path_of("sticky/shared.md").c_str(), other, other), 0);
        // The same inode afterwards means the file was written into, not replaced.
        const ino_t before = inode_of(folder.path_of("sticky/shared.md"));
        ASSERT_TRUE(save_by(through_file, folder.path_of("sticky/shared.md"), "new").ok());
        EXPECT_EQ(inode_of(folder.path_of("sticky/shared.md")), before);
        EXPECT_EQ(folder.read("sticky/shared.md"), "new");
        // No temporary is left at the top of the folder.
        EXPECT_EQ(folder.names(), std::vector<std::string>({ "sticky", "theirs.md" }));
        ::unlink(folder.path_of("sticky/shared.md").c_str());
        ::rmdir(folder.path_of("sticky").c_str());
    }
}

TEST_F(FileIo, TemporaryNamesStayUtf8AndShort)
{
    // The cut at 200 bytes falls inside a two-byte character here.
    std::string name = "a";
    // 1 + 124 × 2 = 249 bytes.
    for (int count = 0; count < 124; ++count)
        name += "\xC3\xA9";
    ASSERT_EQ(name.size(), 249u);
    folder.write(name, "old");
    auto beside = create_file_beside(folder.path_of(name));
    ASSERT_TRUE(beside.ok()) << beside.error();
    // Strips the folder and its slash, leaving just the temporary's name.
    const std::string temporary = beside.value().substr(folder.path().size() + 1);
    EXPECT_TRUE(quillmere::is_valid_utf8(temporary)) << temporary;
    EXPECT_LE(temporary.size(), 255u);
    // The temporary is hidden by a leading dot and begins with the start of the target's name.
    EXPECT_TRUE(temporary.starts_with(".a\xC3\xA9"));
    ASSERT_TRUE(place_written_file(beside.value(), folder.path_of(name)).ok());
    EXPECT_EQ(folder.names(), std::vector<std::string>({ name }));
}

TEST_F(FileIo, AFinishedFileIsRemovedWhenItCannotBePlaced)
{
    // The target's folder vanished while the file was being written.
    ::mkdir(folder.path_of("gone").c_str(), 0755);
    auto beside = create_file_beside(folder.path_of("gone/out.pdf"));
    ASSERT_TRUE(beside.ok());
    // The temporary is moved out and the folder removed, so placing must fail with ENOENT and
    // remove the file it was given.
    ASSERT_EQ(::rename(beside.value().c_str(), folder.path_of("kept.tmp").c_str()), 0);
    ASSERT_EQ(::rmdir(folder.path_of("gone").c_str()), 0);
    const auto placed = place_written_file(folder.path_of("kept.tmp"), folder.path_of("gone/out.pdf"));
    ASSERT_FALSE(placed.ok());
    EXPECT_EQ(placed.error(), quillmere::os_error_text(ENOENT));
    EXPECT_TRUE(folder.names().empty());
}

TEST_F(FileIo, AnotherUsersSaveOfAFileItMayWriteLeavesTheOwnerAlone)
{
    if (!running_as_root())
        GTEST_SKIP() << "needs root to act as a second user";
    // Root's file, writable by all, in a folder anyone may add to: another
    // user's new file could not be given to root, so the save writes in it.
    ASSERT_EQ(::chmod(folder.path().c_str(), 0777), 0);
    folder.write("shared.md", "old");
    const std::string path = folder.path_of("shared.md");
    ASSERT_EQ(::chmod(path.c_str(), 0666), 0);
    const ino_t before = inode_of(path);

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The group is set before the user, since after setuid the child could no longer change
        // its group.
        const bool saved = ::setgid(65534) == 0 && ::setuid(65534) == 0 && write_text(path, "new").ok();
        ::_exit(saved ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    struct stat after { };
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_uid, 0u);
    EXPECT_EQ(after.st_gid, 0u);
    // The same inode and root still owner: the child wrote into the file.
    EXPECT_EQ(after.st_ino, before);
    EXPECT_EQ(after.st_mode & 07777, 0666u);
    EXPECT_EQ(folder.read("shared.md"), "new");
    EXPECT_EQ(folder.names(), std::vector<std::string>({ "shared.md" }));
}

TEST_F(FileIo, ASaveCutShortByACrashLeavesTheOldFileAndNothingElse)
{
    folder.write("notes.txt", "old content");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The size limit kills the process in the middle of its write, as a
        // crash or a power cut would stop it.
        const rlimit no_core { 0, 0 };
        ::setrlimit(RLIMIT_CORE, &no_core);
        // Hard and soft limits both at 64 KiB; with SIGXFSZ at its default, exceeding the limit
        // ends the child.
        const rlimit small { 64 * 1024, 64 * 1024 };
        ::setrlimit(RLIMIT_FSIZE, &small);
        std::signal(SIGXFSZ, SIG_DFL);
        static_cast<void>(write_text(folder.path_of("notes.txt"), std::string(1 << 20, 'x')));
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // The child must have died of SIGXFSZ rather than having reached _exit.
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGXFSZ);
    EXPECT_EQ(folder.read("notes.txt"), "old content");
    // Nothing from the killed write remains beside the file, though the child had no chance to
    // clean up.
    EXPECT_EQ(folder.names(), std::vector<std::string>({ "notes.txt" }));
}
