#include "core/file_io.h"
#include "core/os_error.h"

#include "TemporaryFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <future>
#include <string>
#include <thread>

namespace {

using quillmere::write_file_safely;

quillmere::Status write_text(const std::string& path, std::string_view text)
{
    const auto bytes = bytes_of(text);
    return write_file_safely(path, bytes);
}

mode_t mode_of(const std::string& path)
{
    struct stat status { };
    EXPECT_EQ(::stat(path.c_str(), &status), 0);
    return status.st_mode & 07777;
}

bool running_as_root()
{
    return ::geteuid() == 0;
}

// Caps the size of files this process may write, which makes a write fail
// part-way as a full disk would. SIGXFSZ is ignored so the write reports
// EFBIG instead of ending the process.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &m_previous);
        m_previous_handler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = m_previous;
        limited.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limited);
    }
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
    const std::string large(1 << 20, 'x');
    quillmere::Status written = quillmere::Status::success();
    {
        FileSizeLimit limit(64 * 1024);
        written = write_text(folder.path_of("notes.txt"), large);
    }
    ASSERT_FALSE(written.ok());
    EXPECT_EQ(written.error(), quillmere::os_error_text(EFBIG));
    EXPECT_EQ(folder.read("notes.txt"), "old content");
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
    EXPECT_TRUE(folder.names().empty());
}

TEST_F(FileIo, ReplacingAFileLeavesOnlyTheFileWithItsNewContent)
{
    folder.write("notes.txt", "a much longer old content than the new one");
    ASSERT_TRUE(write_text(folder.path_of("notes.txt"), "new").ok());
    EXPECT_EQ(folder.read("notes.txt"), "new");
    EXPECT_EQ(folder.names(), std::vector<std::string>({ "notes.txt" }));
}

TEST_F(FileIo, ReplacingKeepsThePermissionBits)
{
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
    ASSERT_EQ(::chmod(folder.path_of("real/target.md").c_str(), 0640), 0);
    // A relative link to a relative link, so both forms are followed.
    ASSERT_EQ(::symlink("real/target.md", folder.path_of("first").c_str()), 0);
    ASSERT_EQ(::symlink("first", folder.path_of("second").c_str()), 0);

    ASSERT_TRUE(write_text(folder.path_of("second"), "new").ok());

    EXPECT_EQ(folder.read("real/target.md"), "new");
    EXPECT_EQ(mode_of(folder.path_of("real/target.md")), 0640u);
    struct stat status { };
    ASSERT_EQ(::lstat(folder.path_of("second").c_str(), &status), 0);
    EXPECT_TRUE(S_ISLNK(status.st_mode));
    ASSERT_EQ(::lstat(folder.path_of("first").c_str(), &status), 0);
    EXPECT_TRUE(S_ISLNK(status.st_mode));
    EXPECT_EQ(folder.names(), std::vector<std::string>({ "first", "real", "second" }));
}

TEST_F(FileIo, ADanglingLinkGetsItsDestinationCreated)
{
    ASSERT_EQ(::symlink(folder.path_of("later.md").c_str(), folder.path_of("link").c_str()), 0);
    ASSERT_TRUE(write_text(folder.path_of("link"), "created").ok());
    EXPECT_EQ(folder.read("later.md"), "created");
    struct stat status { };
    ASSERT_EQ(::lstat(folder.path_of("link").c_str(), &status), 0);
    EXPECT_TRUE(S_ISLNK(status.st_mode));
}

TEST_F(FileIo, ALinkLoopFailsWithTheSystemMessage)
{
    ASSERT_EQ(::symlink("b", folder.path_of("a").c_str()), 0);
    ASSERT_EQ(::symlink("a", folder.path_of("b").c_str()), 0);
    const auto written = write_text(folder.path_of("a"), "data");
    ASSERT_FALSE(written.ok());
    EXPECT_EQ(written.error(), quillmere::os_error_text(ELOOP));
}

TEST_F(FileIo, AHardLinkedFileIsWrittenInPlaceSoEveryNameSeesIt)
{
    folder.write("one.txt", "old");
    ASSERT_EQ(::link(folder.path_of("one.txt").c_str(), folder.path_of("two.txt").c_str()), 0);
    ASSERT_TRUE(write_text(folder.path_of("one.txt"), "new").ok());
    EXPECT_EQ(folder.read("one.txt"), "new");
    EXPECT_EQ(folder.read("two.txt"), "new");
}

TEST_F(FileIo, AFifoIsWrittenInPlace)
{
    const std::string fifo = folder.path_of("pipe");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    auto received = std::async(std::launch::async, [&fifo] {
        std::string text;
        const int descriptor = ::open(fifo.c_str(), O_RDONLY);
        char buffer[256];
        for (ssize_t count; (count = ::read(descriptor, buffer, sizeof buffer)) > 0;)
            text.append(buffer, static_cast<std::size_t>(count));
        ::close(descriptor);
        return text;
    });
    ASSERT_TRUE(write_text(fifo, "through the pipe").ok());
    ASSERT_EQ(received.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(received.get(), "through the pipe");
    struct stat status { };
    ASSERT_EQ(::lstat(fifo.c_str(), &status), 0);
    EXPECT_TRUE(S_ISFIFO(status.st_mode));
}

TEST_F(FileIo, ADeviceIsWrittenInPlace)
{
    EXPECT_TRUE(write_text("/dev/null", "discarded").ok());
}

TEST_F(FileIo, AVeryLongNameStillGetsASiblingFile)
{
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
    const std::string path = folder.path_of("a") + std::string("\0.txt", 5);
    EXPECT_FALSE(write_text(path, "data").ok());
    EXPECT_FALSE(quillmere::read_binary_file(path).ok());
    EXPECT_TRUE(folder.names().empty());
}

TEST_F(FileIo, AReadOnlyFileIsNotReplaced)
{
    if (running_as_root())
        GTEST_SKIP() << "root may write any file";
    folder.write("locked.txt", "old");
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
    ASSERT_EQ(::chmod(folder.path_of("shut").c_str(), 0555), 0);
    EXPECT_TRUE(write_text(folder.path_of("shut/open.txt"), "new").ok());
    EXPECT_EQ(folder.read("shut/open.txt"), "new");
    const auto created = write_text(folder.path_of("shut/other.txt"), "new");
    EXPECT_EQ(created.error(), quillmere::os_error_text(EACCES));
}

TEST(OsError, FormsTheMessageWithItsCode)
{
    EXPECT_EQ(quillmere::os_error_text(ENOENT), "No such file or directory (os error 2)");
    EXPECT_EQ(quillmere::os_error_text(EACCES), "Permission denied (os error 13)");
    EXPECT_EQ(quillmere::os_error_text(99999), "Unknown error 99999 (os error 99999)");
}

}
