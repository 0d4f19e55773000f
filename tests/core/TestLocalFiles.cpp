/*
 * Exercises serve_local_file, which answers a URL path (a slash plus one percent-encoded absolute
 * path) and an optional Range value with an HttpAnswer of status, reason, headers and body. The
 * fixture writes files into a temporary folder and builds their URLs the same way, and header()
 * reads headers back. The tests cover whole-file answers and types, 404 and 403 refusals, and the
 * 206, 416 and ignored cases of byte ranges.
 */
#include "core/LocalFiles.h"
#include "core/percent.h"

#include "TemporaryFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace {

using quillmere::HttpAnswer;

// Returns the first header whose name matches exactly, letter case included; nullopt lets a test
// assert that a header is absent.
std::optional<std::string> header(const HttpAnswer& answer, std::string_view name)
{
    for (const auto& [key, value] : answer.headers) {
        if (key == name)
            return value;
    }
    return std::nullopt;
}

class LocalFiles : public testing::Test {
protected:
    // The URL path the page builds for a file, as toAssetUrl does.
    std::string url_of(std::string_view name) const
    {
        std::string url = "/";
        // The whole absolute path is encoded as one component, so its slashes become %2F and only
        // the leading slash is literal.
        url += quillmere::percent_encode_component(folder.path_of(name));
        return url;
    }

    // A nullopt range sends no Range header; an empty string is a header with no value, which is
    // answered like no range.
    HttpAnswer get(std::string_view name, std::optional<std::string_view> range = std::nullopt) const
    {
        return quillmere::serve_local_file(url_of(name), range);
    }

    TemporaryFolder folder;
};

TEST_F(LocalFiles, ServesTheWholeFileWithItsType)
{
    folder.write("picture.png", "0123456789");
    const auto answer = get("picture.png");
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(text_of(answer.body), "0123456789");
    EXPECT_EQ(header(answer, "Content-Type"), "image/png");
    EXPECT_EQ(header(answer, "Accept-Ranges"), "bytes");
    EXPECT_EQ(header(answer, "X-Content-Type-Options"), "nosniff");
}

TEST_F(LocalFiles, FindsNamesThatNeedEscaping)
{
    // Space, # and ?, a raw %, + and multibyte UTF-8 must survive encoding; each file holds its
    // own name, so the body shows which file was found.
    for (const auto* name : { "a picture.png", "a#b?c.png", "caf\xC3\xA9 \xE2\x82\xAC.png", "100%.png", "a+b.png" }) {
        folder.write(name, name);
        const auto answer = get(name);
        EXPECT_EQ(answer.status, 200) << name;
        EXPECT_EQ(text_of(answer.body), name);
    }
}

TEST_F(LocalFiles, NamesTheTypeByExtension)
{
    struct Case {
        const char* name;
        const char* type;
    };
    // The extension is matched without regard to case (a.JPG) and only the last one counts, so
    // archive.tar.gz gets application/octet-stream.
    for (const auto& c : std::initializer_list<Case> {
             { "a.png", "image/png" },
             { "a.JPG", "image/jpeg" },
             { "a.jpeg", "image/jpeg" },
             { "a.gif", "image/gif" },
             { "a.webp", "image/webp" },
             { "a.svg", "image/svg+xml" },
             { "a.bmp", "image/bmp" },
             { "a.ico", "image/x-icon" },
             { "a.avif", "image/avif" },
             { "archive.tar.gz", "application/octet-stream" },
             { "no-extension", "application/octet-stream" },
             // Never as a document or a script of the asset origin.
             { "page.html", "application/octet-stream" },
             { "code.js", "application/octet-stream" },
         }) {
        folder.write(c.name, "x");
        EXPECT_EQ(header(get(c.name), "Content-Type"), c.type) << c.name;
    }
}

TEST_F(LocalFiles, AnswersNotFoundForAnythingButARegularFile)
{
    ::mkdir(folder.path_of("sub").c_str(), 0755);
    folder.write("file", "x");
    ASSERT_EQ(::mkfifo(folder.path_of("pipe").c_str(), 0600), 0);
    // A directory with or without a trailing slash, a path through a regular file and a named pipe
    // all answer 404, like a missing file.
    for (const auto* name : { "missing.png", "sub", "sub/", "file/inner.png", "pipe" })
        EXPECT_EQ(get(name).status, 404) << name;
    // %2Fdev%2Fzero names a device, not a regular file.
    EXPECT_EQ(quillmere::serve_local_file("/%2Fdev%2Fzero", std::nullopt).status, 404);
    // The %00 decodes to a NUL byte inside the path, and the answer is still 404.
    EXPECT_EQ(quillmere::serve_local_file(url_of("file") + "%00.png", std::nullopt).status, 404);
}

TEST_F(LocalFiles, AnswersForbiddenForAnUnreadableFile)
{
    // A process running as root reads the file despite mode 0, so the 403 cannot be observed.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root may read any file";
    folder.write("secret.png", "x");
    ASSERT_EQ(::chmod(folder.path_of("secret.png").c_str(), 0), 0);
    EXPECT_EQ(get("secret.png").status, 403);
}

TEST_F(LocalFiles, AnswersOneRangeAsPartialContent)
{
    folder.write("video.webp", "0123456789");
    struct Case {
        const char* range;
        const char* body;
        const char* content_range;
    };
    // Ends are inclusive and the size is 10: bytes=-3 means the last three bytes, 10-3=7 to 9; an
    // open end runs to 9; an end of 100 is cut to 9.
    for (const auto& c : std::initializer_list<Case> {
             { "bytes=2-5", "2345", "bytes 2-5/10" },
             { "bytes=-3", "789", "bytes 7-9/10" },
             { "bytes=7-", "789", "bytes 7-9/10" },
             { "bytes=5-100", "56789", "bytes 5-9/10" },
         }) {
        const auto answer = get("video.webp", c.range);
        EXPECT_EQ(answer.status, 206) << c.range;
        EXPECT_EQ(answer.reason, "Partial Content");
        EXPECT_EQ(text_of(answer.body), c.body) << c.range;
        EXPECT_EQ(header(answer, "Content-Range"), c.content_range) << c.range;
        EXPECT_EQ(header(answer, "Content-Type"), "image/webp");
    }
}

TEST_F(LocalFiles, AnswersSeveralRangesAsMultipart)
{
    folder.write("picture.png", "0123456789");
    // Two ranges give a multipart body: the boundary comes from Content-Type, there is no
    // top-level Content-Range, each part has its own headers, and the last boundary ends with --.
    const auto answer = get("picture.png", "bytes=0-1, 7-");
    ASSERT_EQ(answer.status, 206);
    const auto type = header(answer, "Content-Type").value_or("");
    const std::string prefix = "multipart/byteranges; boundary=";
    ASSERT_TRUE(type.starts_with(prefix)) << type;
    const std::string boundary = type.substr(prefix.size());
    EXPECT_FALSE(boundary.empty());
    EXPECT_EQ(header(answer, "Content-Range"), std::nullopt);
    EXPECT_EQ(text_of(answer.body),
        "--" + boundary
            + "\r\nContent-Type: image/png\r\nContent-Range: bytes 0-1/10\r\n\r\n01\r\n"
              "--"
            + boundary
            + "\r\nContent-Type: image/png\r\nContent-Range: bytes 7-9/10\r\n\r\n789\r\n"
              "--"
            + boundary + "--\r\n");
}

TEST_F(LocalFiles, AnswersAnUnsatisfiableRangeWith416)
{
    folder.write("picture.png", "0123456789");
    // The first byte, 10, equals the size, so nothing can be sent; the answer names only the
    // total.
    const auto answer = get("picture.png", "bytes=10-");
    EXPECT_EQ(answer.status, 416);
    EXPECT_EQ(header(answer, "Content-Range"), "bytes */10");
    EXPECT_TRUE(answer.body.empty());
}

TEST_F(LocalFiles, IgnoresAMalformedRange)
{
    folder.write("picture.png", "0123456789");
    // A reversed range, another unit, a non-number and an empty value are ignored, not refused,
    // giving the whole file with 200.
    for (const auto* range : { "bytes=5-2", "lines=1-2", "bytes=abc", "" }) {
        const auto answer = get("picture.png", range);
        EXPECT_EQ(answer.status, 200) << range;
        EXPECT_EQ(text_of(answer.body), "0123456789");
        EXPECT_EQ(header(answer, "Content-Range"), std::nullopt);
    }
}

}
