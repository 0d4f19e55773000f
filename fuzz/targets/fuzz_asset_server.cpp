// Request paths under the page origin: AssetServer::serve over a small page
// table compressed at start-up with the real Brotli encoder, with entries
// that do not decompress.

#include "fuzz_support.h"

#include "core/AssetTable.h"
#include "core/ContentPolicy.h"
#include "core/percent.h"
#include "core/utf8.h"

#include "page_fixture.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

std::vector<std::uint8_t> compress(std::string_view plain)
{
    auto compressed = brotli_compress(plain);
    fuzz::check(compressed.has_value(), "the fixture compresses");
    return std::move(compressed).value_or(std::vector<std::uint8_t> {});
}

void add_corrupt_entries(FixturePage& page)
{
    // Cut short, with a byte after the end of the stream, and not Brotli at all.
    auto truncated = compress("<p>a broken page, long enough to be cut in half</p>");
    truncated.resize(truncated.size() / 2);
    page.add("/broken.html", truncated);
    auto trailing = compress("<p>trailing</p>");
    trailing.push_back(0x00);
    page.add("/trailing/index.html", trailing);
    page.add("/assets/garbage.js", {0xFF, 0xFF, 0xFF, 0xFF});
    page.add("/empty.css", {});
}

void add_good_entries(FixturePage& page)
{
    page.add_plain("/about.html", "<p>about</p>");
    page.add_plain("/guide/index.html", "<p>guide</p>");
    page.add_plain("/guide", "a key without extension beside a folder of the same name");
    page.add_plain("/assets/index-Ab12_-xY.js", "console.log('page')");
    page.add_plain("/assets/index-Cc34dd-E.css", "body{margin:0}");
    page.add_plain("/assets/KaTeX_Main-Regular.woff2", "wOF2 font");
    page.add_plain("/assets/app-icon.png", "\x89PNG icon");
    page.add_plain("/caf\xC3\xA9.html", "<p>cafe</p>");
    page.add_plain("/100%.txt", "a key with a per cent sign");
    page.add_plain("/nothing.txt", "");
}

struct Fixture {
    // Its root document decompresses, so every path has an answer.
    FixturePage page{compress};
    // The same entries with a corrupt root document: some paths have none.
    FixturePage rootless{compress};
    std::string html_policy;
    std::unique_ptr<quillmere::AssetServer> server;
    std::unique_ptr<quillmere::AssetServer> rootless_server;
};

const Fixture& fixture()
{
    static const Fixture* built = [] {
        auto* made = new Fixture;
        made->page.add_plain("/index.html", "<!doctype html><title>root</title>");
        add_good_entries(made->page);
        add_corrupt_entries(made->page);
        auto cut_root = compress("<!doctype html><title>a root document cut in half</title>");
        cut_root.resize(cut_root.size() / 2);
        made->rootless.add("/index.html", cut_root);
        add_good_entries(made->rootless);
        add_corrupt_entries(made->rootless);

        const std::string configured = quillmere::configured_policy("https://quillmere.app");
        made->html_policy = quillmere::policy_with_digests(configured, made->page.digests(), std::span<const std::string_view>());
        made->server = std::make_unique<quillmere::AssetServer>(made->page.assets(), configured);
        made->rootless_server = std::make_unique<quillmere::AssetServer>(made->rootless.assets(), configured);
        return made;
    }();
    return *built;
}

// The keys a request may be answered from, in order, written from the
// documented behaviour: query and fragment dropped, one trailing "/"
// dropped, decoded, the root document for an empty path.
std::array<std::string, 4> candidate_keys(std::string_view request)
{
    auto path = request.substr(0, request.find_first_of("?#"));
    if (path.ends_with('/'))
        path.remove_suffix(1);
    std::string decoded = quillmere::decode_utf8_lossy(quillmere::percent_decode_lenient(path));
    if (decoded.starts_with('/'))
        decoded.erase(0, 1);
    else if (decoded.empty())
        decoded = "index.html";
    const std::string key = "/" + decoded;
    return {key, key + ".html", key + "/index.html", "/index.html"};
}

void check_answer(const FixturePage& page, const quillmere::ServedAsset& asset, std::string_view request)
{
    const std::string* plain = page.plain(asset.key);
    fuzz::check(plain != nullptr, "the answer comes from an entry that decompresses", asset.key);
    fuzz::check(std::string_view(reinterpret_cast<const char*>(asset.body.data()), asset.body.size()) == *plain,
        "the body is the entry's content", asset.key);
    fuzz::check(!asset.content_type.empty(), "every answer has a content type");
    // A worker runs under the policy of its own script's answer, so scripts
    // carry it as the page does.
    const bool governed = asset.key.ends_with(".html") || asset.key.ends_with(".js");
    fuzz::check(asset.policy.has_value() == governed, "a policy comes with HTML and script answers only", asset.key);
    if (governed)
        fuzz::check(*asset.policy == fixture().html_policy, "HTML and script answers carry the policy with the digests");

    // The first candidate that decompresses wins.
    for (const auto& candidate : candidate_keys(request)) {
        if (page.plain(candidate)) {
            fuzz::check(asset.key == candidate, "the first candidate that decompresses answers", candidate);
            return;
        }
    }
    fuzz::fail("the answer is one of the candidates", asset.key);
}

}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const Fixture& built = fixture();
    const std::string_view request = fuzz::text_of(data, size);

    const quillmere::ServedAsset asset = built.server->serve(request);
    fuzz::check(asset.found, "a page with a good root document answers every path");
    check_answer(built.page, asset, request);

    const quillmere::ServedAsset fallback = built.rootless_server->serve(request);
    if (fallback.found) {
        check_answer(built.rootless, fallback, request);
    } else {
        fuzz::check(fallback.body.empty() && !fallback.policy, "a missing answer is empty");
        for (const auto& candidate : candidate_keys(request))
            fuzz::check(built.rootless.plain(candidate) == nullptr, "nothing is missing that could be served", candidate);
    }
    return 0;
}
