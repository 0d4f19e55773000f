/*
 * Tests for the bridge's permission checks. check() returns no error for a fixed set of command
 * names and "Command <name> not allowed by ACL" for any other name. check_open_url() accepts only
 * addresses under the website given to the constructor. check_open_external() accepts whole http,
 * https and mailto addresses. glob_match() matches a whole text, with '*' standing for any run of
 * characters.
 */
#include "core/Permissions.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace {

// The bare site without a slash is refused below, so an address must begin with this text followed
// by "/".
const std::string website = "https://quillmere.app";

TEST(Permissions, AllowsTheCommandsAndTheOperationsThePageUses)
{
    const quillmere::Permissions permissions(website);
    // Every name here must pass; the refused list shows that matching is exact.
    for (const auto* name : { "read_markdown", "read_binary", "write_file", "initial_file", "export_pdf", "pdf_page",
             "event.listen", "event.unlisten", "event.next", "event.emit", "event.emit_to", "window.set_title",
             "app.version", "dialog.open", "dialog.save", "opener.open_url", "open_external", "watch_file" })
        EXPECT_EQ(permissions.check(name), std::nullopt) << name;
}

TEST(Permissions, RefusesEverythingElseByName)
{
    const quillmere::Permissions permissions(website);
    // Near misses get the same refusal as unknown names: a different letter case, a trailing
    // space, a similar prefix and the empty name. std::string lets the expected message be built
    // by concatenation.
    for (const std::string name : { "dialog.message", "dialog.ask", "dialog.confirm", "opener.open_path",
             "opener.reveal_item_in_dir", "window.close", "window.set_size", "window.title", "webview.set_zoom",
             "path.resolve", "Read_markdown", "event.listen ", "fs.watch", "watch_File", "" })
        EXPECT_EQ(permissions.check(name), "Command " + name + " not allowed by ACL");
}

TEST(Permissions, OpensOnlyAddressesOnTheWebsite)
{
    const quillmere::Permissions permissions(website);
    // Anything after the site's root slash is accepted: fragment, path and query.
    for (const auto* url : { "https://quillmere.app/#download", "https://quillmere.app/",
             "https://quillmere.app/releases/0.4.0?from=app" })
        EXPECT_EQ(permissions.check_open_url(url), std::nullopt) << url;
    // Scheme and host are compared case-sensitively and https is required. Also refused:
    // look-alike hosts that extend the name, user info before '@', the site inside another
    // address's path, a leading space and the empty string.
    for (const std::string url : { "https://quillmere.app", "https://QUILLMERE.app/#download", "HTTPS://quillmere.app/",
             "http://quillmere.app/", "https://quillmere.app.evil.com/", "https://quillmere.app@evil.com/",
             "https://evil.com/https://quillmere.app/", " https://quillmere.app/", "file:///etc/passwd", "" })
        EXPECT_EQ(permissions.check_open_url(url), "Not allowed to open url " + url);
}

TEST(Permissions, OpensOutsideOnlyWholeWebAndMailAddresses)
{
    const quillmere::Permissions permissions(website);
    // Unlike check_open_url, the scheme's letter case is ignored here. Ports, user info and
    // percent escapes pass, and the configured site is accepted as an external address too.
    for (const auto* url : { "https://example.com/", "http://example.com", "HTTPS://Example.com/a?b=c#d",
             "https://example.com/%20spaced", "mailto:someone@example.com", "MailTo:a@b.c?subject=Hi%20there",
             "https://user@example.com:8080/x", "https://quillmere.app/#download" })
        EXPECT_EQ(permissions.check_open_external(url), std::nullopt) << url;
    // Refused: no scheme, other schemes, an empty host or mailto body, and a space or control
    // character anywhere. The scheme must start at the first character with a letter.
    for (const std::string url :
        { "", "example.com", "file:///etc/passwd", "javascript:alert(1)", "ftp://example.com/", "https:", "https://",
            "https:///etc/passwd", "https:example.com", "https://?q", "mailto:", " https://example.com/",
            "https://example.com/a b", "https://example.com/\n--help", "https://example.com/\x7f",
            "https://example.com/\t", "-https://example.com/", "1http://example.com/", "ht tp://example.com" })
        EXPECT_EQ(permissions.check_open_external(url), "Not allowed to open url " + url) << url;
    // A valid address padded past nine thousand bytes is refused, so some length limit applies
    // beneath that size.
    const auto huge = "https://example.com/" + std::string(9000, 'a');
    EXPECT_EQ(permissions.check_open_external(huge), "Not allowed to open url " + huge);
}

TEST(GlobMatch, MatchesWholeTextsWithStarsAsAnyRun)
{
    struct Case {
        const char* pattern;
        const char* text;
        bool match;
    };
    // '?' is literal, letters are not case-folded, "**" acts like "*", and a star spans '/'.
    for (const auto& c : std::initializer_list<Case> {
             { "", "", true },
             { "", "a", false },
             { "*", "", true },
             { "*", "a/b/c", true },
             { "a*", "a", true },
             { "a*c", "abc", true },
             { "a*c", "abcd", false },
             { "a*b*c", "a/x/b/y/c", true },
             { "a*b*c", "acb", false },
             { "*.md", "notes.md.txt", false },
             { "**", "x", true },
             { "abc", "ABC", false },
             { "a?c", "abc", false },
             { "a?c", "a?c", true },
         })
        EXPECT_EQ(quillmere::glob_match(c.pattern, c.text), c.match) << c.pattern << " / " << c.text;
}

TEST(GlobMatch, HostilePatternsDoNotBacktrackExponentially)
{
    // The pattern has sixteen stars and no 'b' appears in the text. A matcher that retries every
    // star split would face a number of attempts that grows enormously with the 20000-byte length.
    const std::string pattern = "a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*b";
    const std::string text(20000, 'a');
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(quillmere::glob_match(pattern, text));
    // The two-second bound only catches blow-up, not ordinary slowness.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

}
