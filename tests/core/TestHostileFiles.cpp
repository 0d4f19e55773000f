// Files that are not documents: each read ends at once with a clear message,
// never a hang on a pipe, an endless device or a file too large to show.
#include "TemporaryFolder.h"
#include "core/FileDescriptor.h"
#include "core/LocalFiles.h"
#include "core/file_io.h"
#include "core/percent.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>

using namespace quillmere;

namespace {

void make_sparse_file(const std::string& path, off_t size)
{
    int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(descriptor, 0);
    ASSERT_EQ(::ftruncate(descriptor, size), 0);
    ::close(descriptor);
}

}

TEST(HostileFiles, ThingsThatAreNotRegularFilesAreRefusedAtOnce)
{
    TemporaryFolder folder;
    const auto pipe = folder.path_of("pipe");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);

    struct Case {
        std::string path;
        std::string message;
    };
    const Case cases[] = {
        { pipe, "Only regular files can be opened; this is a named pipe" },
        { "/dev/zero", "Only regular files can be opened; this is a device" },
        { "/dev/null", "Only regular files can be opened; this is a device" },
        { folder.path(), "Is a directory (os error 21)" },
    };
    for (const auto& item : cases) {
        const auto started = std::chrono::steady_clock::now();
        auto text = read_text_file(item.path, max_document_bytes);
        auto bytes = read_binary_file(item.path);
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2)) << item.path;
        ASSERT_FALSE(text.ok()) << item.path;
        EXPECT_EQ(text.error(), item.message);
        ASSERT_FALSE(bytes.ok()) << item.path;
        EXPECT_EQ(bytes.error(), item.message);
    }
}

TEST(HostileFiles, DocumentsOverTheLimitAreRefusedWithBothSizes)
{
    TemporaryFolder folder;
    // Sparse: the sizes are real to the program but take no disk space.
    make_sparse_file(folder.path_of("big.md"), 100 * 1024 * 1024 + 512 * 1024);
    make_sparse_file(folder.path_of("huge.md"), 2LL * 1024 * 1024 * 1024);
    // Text first, then a sparse run: past the first 64 KB, NUL is content.
    folder.write("limit.md", std::string(64 * 1024, 'a'));
    ASSERT_EQ(::truncate(folder.path_of("limit.md").c_str(), static_cast<off_t>(max_document_bytes)), 0);

    auto big = read_text_file(folder.path_of("big.md"), max_document_bytes);
    ASSERT_FALSE(big.ok());
    EXPECT_EQ(big.error(), "The file is 100.5 MB, larger than the 32.0 MB that Quillmere can show");

    auto huge = read_text_file(folder.path_of("huge.md"), max_document_bytes);
    ASSERT_FALSE(huge.ok());
    EXPECT_EQ(huge.error(), "The file is 2048.0 MB, larger than the 32.0 MB that Quillmere can show");

    // A file of exactly the limit still opens.
    auto at_limit = read_text_file(folder.path_of("limit.md"), max_document_bytes);
    ASSERT_TRUE(at_limit.ok());
    EXPECT_EQ(at_limit.value().size(), max_document_bytes);
}

TEST(HostileFiles, SizeTextUsesKilobytesBelowAMegabyte)
{
    EXPECT_EQ(size_text(0), "0.0 KB");
    EXPECT_EQ(size_text(1536), "1.5 KB");
    EXPECT_EQ(size_text(1024 * 1024), "1.0 MB");
}

// Files under /proc report a size of 0 and some never end; the limit counts
// the bytes read, so such a file is refused once it passes the limit and a
// short one is read whole.
TEST(HostileFiles, PseudoFilesAreReadUpToTheLimitOfBytesReallyRead)
{
    TemporaryFolder folder;
    ASSERT_EQ(::symlink("/proc/self/pagemap", folder.path_of("README.md").c_str()), 0);
    const std::string too_large_document = "The file is larger than the 32.0 MB that Quillmere can show";
    const std::string too_large_picture = "The file is larger than the 64.0 MB that Quillmere can show";
    for (const auto& path : { std::string("/proc/self/pagemap"), folder.path_of("README.md") }) {
        auto text = read_text_file(path);
        ASSERT_FALSE(text.ok()) << path;
        EXPECT_EQ(text.error(), too_large_document);
        auto bytes = read_binary_file(path);
        ASSERT_FALSE(bytes.ok()) << path;
        EXPECT_EQ(bytes.error(), too_large_picture);
    }

    auto status = read_text_file("/proc/self/status");
    ASSERT_TRUE(status.ok()) << status.error();
    EXPECT_NE(status.value().find("Name:"), std::string::npos);

    // A smaller limit is kept just as exactly.
    auto capped = read_binary_file("/proc/self/pagemap", 4096);
    ASSERT_FALSE(capped.ok());
    EXPECT_EQ(capped.error(), "The file is larger than the 4.0 KB that Quillmere can show");
}

TEST(HostileFiles, PicturesThatAreNotPicturesAreNotServed)
{
    TemporaryFolder folder;
    // 6 GiB that takes no disk space: refused by its size, never read.
    make_sparse_file(folder.path_of("huge.png"), 6LL * 1024 * 1024 * 1024);
    ASSERT_EQ(::symlink("/proc/self/pagemap", folder.path_of("pagemap.png").c_str()), 0);
    quillmere::FileDescriptor terminal(::posix_openpt(O_RDWR | O_NOCTTY));
    ASSERT_TRUE(terminal.valid());
    ASSERT_EQ(::grantpt(terminal.get()), 0);
    ASSERT_EQ(::unlockpt(terminal.get()), 0);
    ASSERT_EQ(::symlink(::ptsname(terminal.get()), folder.path_of("terminal.png").c_str()), 0);

    for (const auto& path :
        { folder.path_of("huge.png"), std::string("/proc/self/pagemap"), folder.path_of("pagemap.png"),
            std::string("/dev/zero"), std::string("/dev/urandom"), folder.path_of("terminal.png") }) {
        const auto answer = serve_local_file("/" + percent_encode_component(path), std::nullopt);
        EXPECT_EQ(answer.status, 404) << path;
        EXPECT_TRUE(answer.body.empty()) << path;
        EXPECT_FALSE(read_binary_file(path).ok()) << path;
    }

    const auto huge = read_binary_file(folder.path_of("huge.png"));
    EXPECT_EQ(huge.error(), "The file is 6144.0 MB, larger than the 64.0 MB that Quillmere can show");
    // Up to the limit a picture is served.
    make_sparse_file(folder.path_of("limit.png"), static_cast<off_t>(max_picture_bytes));
    const auto at_limit = serve_local_file("/" + percent_encode_component(folder.path_of("limit.png")), std::nullopt);
    EXPECT_EQ(at_limit.status, 200);
    EXPECT_EQ(at_limit.body.size(), max_picture_bytes);
}
