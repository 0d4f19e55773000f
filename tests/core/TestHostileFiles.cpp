// Files that are not documents: each read ends at once with a clear message,
// never a hang on a pipe, an endless device or a file too large to show.
#include "TemporaryFolder.h"
#include "core/file_io.h"

#include <gtest/gtest.h>

#include <fcntl.h>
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
    make_sparse_file(folder.path_of("limit.md"), static_cast<off_t>(max_document_bytes));

    auto big = read_text_file(folder.path_of("big.md"), max_document_bytes);
    ASSERT_FALSE(big.ok());
    EXPECT_EQ(big.error(), "The file is 100.5 MB, larger than the 32.0 MB that Quillmere can show");

    auto huge = read_text_file(folder.path_of("huge.md"), max_document_bytes);
    ASSERT_FALSE(huge.ok());
    EXPECT_EQ(huge.error(), "The file is 2048.0 MB, larger than the 32.0 MB that Quillmere can show");

    // A file of exactly the limit still opens (as NUL characters here).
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
