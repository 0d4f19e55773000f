/*
 * Checks how the asset server maps request paths to stored page entries, what bytes, content types
 * and content policies it answers with, and that brotli decoding rejects malformed streams. The
 * fixture, given compress, fills a FixturePage with plain entries and two deliberately damaged
 * compressed ones. A fresh server is built for each request, using the policy configured for the
 * website origin.
 */
#include "core/AssetTable.h"
#include "core/ContentPolicy.h"
#include "core/brotli.h"
#include "page_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A failed compression is recorded as a test failure and yields an empty vector, so the test
// carries on instead of crashing.
std::vector<std::uint8_t> compress(std::string_view plain)
{
    auto compressed = brotli_compress(plain);
    EXPECT_TRUE(compressed.has_value());
    return compressed.value_or(std::vector<std::uint8_t> {});
}

std::string text_of(const std::vector<std::uint8_t>& bytes)
{
    return { bytes.begin(), bytes.end() };
}

const std::string website = "https://quillmere.app";
// Its answer must come back byte for byte in the body test, so a 300,000-byte body shows that a
// large asset is neither cut short nor altered.
const std::string large_script(300000, ';');

class AssetServer : public testing::Test {
protected:
    AssetServer()
    {
        page.add_plain("/index.html", "<!doctype html><title>root</title>");
        page.add_plain("/assets/index-Ab12_-xY.js", "console.log('page')");
        page.add_plain("/assets/export-Zz99aaBB.js", large_script);
        page.add_plain("/assets/index-Cc34dd-E.css", "body{margin:0}");
        page.add_plain("/assets/KaTeX_Main-Regular-B22Nviop.woff2", "wOF2 font");
        page.add_plain("/assets/app-icon-Q1w2e3r4.png", "\x89PNG icon");
        page.add_plain("/about.html", "<p>about</p>");
        page.add_plain("/guide/index.html", "<p>guide</p>");
        page.add_plain("/caf\xC3\xA9.html", "<p>cafe</p>");
        // Neither of these decompresses: cut short, and with bytes after the end.
        auto truncated = compress("<p>broken page that is long enough to be cut short</p>");
        // Halving the compressed stream drops its end, so decoding cannot finish.
        truncated.resize(truncated.size() / 2);
        page.add("/broken.html", truncated);
        auto trailing = compress("<p>trailing</p>");
        // One extra byte after an otherwise complete stream is enough to make it undecodable, as
        // the Brotli test below also shows.
        trailing.push_back(0x00);
        page.add("/trailing/index.html", trailing);
    }

    quillmere::ServedAsset serve(std::string_view path) const
    {
        const quillmere::AssetServer server(page.assets(), quillmere::configured_policy(website));
        return server.serve(path);
    }

    FixturePage page { compress };
};

TEST_F(AssetServer, MapsRequestPathsWithTheirFallbacks)
{
    struct Case {
        const char* request;
        const char* key;
    };
    // Queries and fragments are cut off, and a trailing slash on a file is dropped. Percent
    // escapes are decoded in either letter case, and a name without an extension resolves to
    // name.html or to name/index.html. Anything unknown, undecodable such as %zz, damaged or
    // containing .. ends at /index.html and is still reported as found.
    for (const auto& c : std::initializer_list<Case> {
             { "/", "/index.html" },
             { "", "/index.html" },
             { "/index.html", "/index.html" },
             { "/index.html?theme=dark#top", "/index.html" },
             { "/#section", "/index.html" },
             { "/assets/", "/index.html" },
             { "/assets", "/index.html" },
             { "/nothing/here", "/index.html" },
             { "/assets/index-Ab12_-xY.js", "/assets/index-Ab12_-xY.js" },
             { "/assets/index-Ab12_-xY.js?v=1", "/assets/index-Ab12_-xY.js" },
             { "/assets/index-Ab12_-xY.js/", "/assets/index-Ab12_-xY.js" },
             { "/assets/KaTeX_Main-Regular-B22Nviop%2Ewoff2", "/assets/KaTeX_Main-Regular-B22Nviop.woff2" },
             { "/assets/KaTeX_Main-Regular-B22Nviop%2ewoff2", "/assets/KaTeX_Main-Regular-B22Nviop.woff2" },
             { "/about", "/about.html" },
             { "/guide", "/guide/index.html" },
             { "/guide/", "/guide/index.html" },
             { "/caf%C3%A9", "/caf\xC3\xA9.html" },
             { "/broken", "/index.html" },
             { "/broken.html", "/index.html" },
             { "/trailing", "/index.html" },
             { "/%zz", "/index.html" },
             { "/assets/../index.html", "/index.html" },
         }) {
        const auto asset = serve(c.request);
        EXPECT_TRUE(asset.found) << c.request;
        EXPECT_EQ(asset.key, c.key) << c.request;
    }
}

TEST_F(AssetServer, AnswersWithThePlainBytesAndTheirType)
{
    struct Case {
        const char* request;
        std::string body;
        const char* type;
    };
    // Only the text types carry a charset; font and image types are given bare.
    for (const auto& c : std::initializer_list<Case> {
             { "/", "<!doctype html><title>root</title>", "text/html; charset=utf-8" },
             { "/assets/index-Ab12_-xY.js", "console.log('page')", "text/javascript; charset=utf-8" },
             { "/assets/export-Zz99aaBB.js", large_script, "text/javascript; charset=utf-8" },
             { "/assets/index-Cc34dd-E.css", "body{margin:0}", "text/css; charset=utf-8" },
             { "/assets/KaTeX_Main-Regular-B22Nviop.woff2", "wOF2 font", "font/woff2" },
             { "/assets/app-icon-Q1w2e3r4.png", "\x89PNG icon", "image/png" },
         }) {
        const auto asset = serve(c.request);
        EXPECT_EQ(text_of(asset.body), c.body) << c.request;
        EXPECT_EQ(asset.content_type, c.type) << c.request;
    }
}

// Unknown and damaged paths fall back to the page, so they carry the page's policy too.
TEST_F(AssetServer, HtmlAndScriptAnswersCarryThePolicy)
{
    const std::string expected = "default-src 'self'; img-src 'self' asset: http://asset.localhost data:; "
                                 "style-src 'self' 'unsafe-inline'; font-src 'self' data:; "
                                 "connect-src ipc: http://ipc.localhost https://quillmere.app; worker-src 'self'; "
                                 "script-src 'self' 'sha256-page=' 'sha256-export='";
    // Scripts too: a worker runs under the policy of its own script's answer.
    for (const auto* request :
        { "/", "/guide", "/nothing", "/broken.html", "/assets/index-Ab12_-xY.js", "/assets/export-Zz99aaBB.js?v=2" })
        EXPECT_EQ(serve(request).policy, expected) << request;
    // Stylesheets, images and fonts are answered with no policy at all.
    for (const auto* request :
        { "/assets/index-Cc34dd-E.css", "/assets/app-icon-Q1w2e3r4.png", "/assets/KaTeX_Main-Regular-B22Nviop.woff2" })
        EXPECT_EQ(serve(request).policy, std::nullopt) << request;
}

TEST(AssetServerWithoutRoot, ReportsThatNothingCanBeServed)
{
    // With no entries there is no /index.html to fall back on, so found is false and the body is
    // empty.
    const quillmere::PageAssets empty {};
    const quillmere::AssetServer server(empty, quillmere::configured_policy(website));
    const auto asset = server.serve("/");
    EXPECT_FALSE(asset.found);
    EXPECT_TRUE(asset.body.empty());
}

TEST(Brotli, RejectsDataThatIsNotOneWholeStream)
{
    // The round trip must return the exact text before the failure cases are tried.
    const auto plain = std::string(5000, 'q') + "end";
    const auto compressed = compress(plain);
    const auto decoded = quillmere::brotli_decompress(compressed);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(text_of(*decoded), plain);

    // An empty input, a stream missing its final byte and arbitrary bytes each decode to no value.
    EXPECT_FALSE(quillmere::brotli_decompress({}));
    EXPECT_FALSE(quillmere::brotli_decompress(std::span(compressed).first(compressed.size() - 1)));
    const std::vector<std::uint8_t> garbage = { 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x12 };
    EXPECT_FALSE(quillmere::brotli_decompress(garbage));
}

}
