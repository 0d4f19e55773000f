/*
 * Tests the command handler that answers the page's bridge requests: reading a document as text,
 * reading raw bytes, writing a file named by a percent-encoded header, handing over the start-up
 * file, and starting PDF jobs. Each test builds a BridgeRequest with the small helpers below and
 * passes it to a CommandHandler. That handler is built on a Pending start-up path and a recording
 * PDF job starter. The test then checks the BridgeReply's ok flag, kind and payload. Failures come
 * back as a JSON string, so failure_of both checks the flag and unwraps the message. File cases
 * run in a TemporaryFolder, so the names left on disk can be compared afterwards.
 */
#include "core/Bridge.h"
#include "core/os_error.h"
#include "core/percent.h"

#include "TemporaryFolder.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cerrno>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using quillmere::BridgeReply;
using quillmere::BridgeRequest;

// Takes the place of the PDF job starter. It records every path it is asked to start and answers
// with whatever answer holds, so a test can both inspect what reached it and make it fail.
class RecordingPdfJobs : public quillmere::PdfJobStarter {
public:
    quillmere::Status start_pdf_job(std::string path) override
    {
        paths.push_back(std::move(path));
        return answer;
    }

    // The pdf_page test expects exactly these two numbers back, fractions included, as width and
    // height.
    quillmere::PrintArea print_area() const override { return { 699.5, 979.25 }; }

    std::vector<std::string> paths;
    // Defaults to success; a test swaps in a failure to check that the job's message becomes the
    // reply's failure text.
    quillmere::Status answer = quillmere::Status::success();
};

// The body is the given JSON text, sent with the JSON content type and no headers.
BridgeRequest json_call(std::string command, std::string_view arguments)
{
    return BridgeRequest { std::move(command), "application/json", {}, bytes_of(arguments) };
}

// Building the body through nlohmann escapes the path as a JSON string, so quotes or backslashes
// in it cannot break the object.
BridgeRequest path_call(std::string command, const std::string& path)
{
    return json_call(std::move(command), nlohmann::json { { "path", path } }.dump());
}

// The body goes out as given, and the target, when present, goes in the lower-case x-path header.
// Passing nullopt leaves the header out, to test the missing-header case.
BridgeRequest write_call(
    std::optional<std::string> x_path, std::string_view body, std::string content_type = "application/octet-stream")
{
    BridgeRequest request { "write_file", std::move(content_type), {}, bytes_of(body) };
    if (x_path)
        request.headers.emplace("x-path", *x_path);
    return request;
}

// A wrong kind is recorded without stopping the test, then the JSON text is parsed; parse throws
// if that text is not valid JSON.
nlohmann::json json_of(const BridgeReply& reply)
{
    EXPECT_EQ(reply.kind, BridgeReply::Kind::Json);
    return nlohmann::json::parse(reply.json);
}

// A document's text travels as UTF-8 text, not as JSON.
std::string document_text_of(const BridgeReply& reply)
{
    EXPECT_EQ(reply.kind, BridgeReply::Kind::Text);
    return text_of(reply.bytes);
}

// A failure is a JSON string holding the message.
std::string failure_of(const BridgeReply& reply)
{
    EXPECT_FALSE(reply.ok);
    const auto value = json_of(reply);
    EXPECT_TRUE(value.is_string()) << reply.json;
    // An empty string when the value is not a string lets the caller's comparison fail with a
    // readable difference, instead of get throwing.
    return value.is_string() ? value.get<std::string>() : std::string();
}

// Each test gets a fresh folder, no pending start-up file, and a handler wired to the recording
// job starter.
class Bridge : public testing::Test {
protected:
    // The folder's full path for the name, encoded as a single component the way write_file
    // expects in its header.
    std::string encoded_path_of(std::string_view name) const
    {
        return quillmere::percent_encode_component(folder.path_of(name));
    }

    TemporaryFolder folder;
    // nullopt stands for a start without a file, so initial_file answers null from the first call.
    quillmere::Pending pending { std::nullopt };
    RecordingPdfJobs pdf_jobs;
    // Declared after pending and pdf_jobs, so both are constructed before the handler that is
    // built from them.
    quillmere::CommandHandler handler { pending, pdf_jobs };
};

TEST_F(Bridge, HandlesExactlyTheProgramsOwnCommands)
{
    // Matching is exact: other letter case, a trailing space, the empty name and other namespaces'
    // commands are all rejected.
    for (const auto* name : { "read_markdown", "read_binary", "write_file", "initial_file", "export_pdf", "pdf_page" })
        EXPECT_TRUE(handler.handles(name)) << name;
    for (const auto* name : { "dialog.open", "app.version", "", "READ_MARKDOWN", "read_markdown " })
        EXPECT_FALSE(handler.handles(name)) << name;
}

TEST_F(Bridge, ReadMarkdownDecodesTheWholeFile)
{
    const std::string mark = "\xEF\xBB\xBF";
    // Pairs of file content and expected text. A leading mark is stripped, even when repeated, but
    // one in the middle stays. Malformed bytes are replaced rather than failing the read. Line
    // endings are left as written. Both UTF-16 cases come out as UTF-8.
    const std::vector<std::pair<std::string, std::string>> cases = {
        { "", "" },
        { mark + "# Title\r\n", "# Title\r\n" },
        { mark + mark + "a", "a" },
        { "a" + mark + "b", "a" + mark + "b" },
        { "a\xC3(b", "a\xEF\xBF\xBD(b" },
        { "line\rnext\nlast\r\n", "line\rnext\nlast\r\n" },
        // UTF-16 as Windows editors save it, after its byte order mark.
        { std::string("\xFF\xFE"
                      "a\0",
              4),
            "a" },
        { std::string("\xFE\xFF\0a\0\xE9", 6), "a\xC3\xA9" },
    };
    for (const auto& [content, expected] : cases) {
        // The same file is rewritten for each case, so each read sees only that case's content.
        folder.write("doc.md", content);
        const auto reply = handler.handle(path_call("read_markdown", folder.path_of("doc.md")));
        ASSERT_TRUE(reply.ok) << reply.json;
        EXPECT_EQ(document_text_of(reply), expected);
    }
}

TEST_F(Bridge, ReadMarkdownRefusesAPictureAsNotText)
{
    // The explicit length of 16 keeps the NUL bytes, which a plain literal would stop at.
    const std::string png("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16);
    folder.write("picture.png", png);
    EXPECT_EQ(failure_of(handler.handle(path_call("read_markdown", folder.path_of("picture.png")))),
        "This is not a text file: it contains NUL bytes");
    // The same bytes are still a picture for the exporter.
    const auto reply = handler.handle(path_call("read_binary", folder.path_of("picture.png")));
    ASSERT_TRUE(reply.ok);
    EXPECT_EQ(text_of(reply.bytes), png);
}

TEST_F(Bridge, ReadBinaryAnswersRawBytes)
{
    const std::string content("\x89PNG\r\n\x1A\n\0\xFF", 10);
    // An empty file too: read_binary answers zero bytes, still ok and still of kind Bytes.
    for (const auto& bytes : { std::string(), content }) {
        folder.write("picture.png", bytes);
        const auto reply = handler.handle(path_call("read_binary", folder.path_of("picture.png")));
        ASSERT_TRUE(reply.ok);
        EXPECT_EQ(reply.kind, BridgeReply::Kind::Bytes);
        EXPECT_EQ(text_of(reply.bytes), bytes);
    }
}

TEST_F(Bridge, ReadFailuresCarryTheSystemMessageAndCode)
{
    // Both readers fail the same way: the system message followed by its errno, as os_error_text
    // forms it.
    for (const auto* command : { "read_markdown", "read_binary" }) {
        EXPECT_EQ(failure_of(handler.handle(path_call(command, folder.path_of("missing.md")))),
            "No such file or directory (os error 2)");
        // Reading the folder itself gives EISDIR, 21. A missing parent folder, and the empty path
        // too, give ENOENT like a missing file.
        EXPECT_EQ(failure_of(handler.handle(path_call(command, folder.path()))), "Is a directory (os error 21)");
        EXPECT_EQ(failure_of(handler.handle(path_call(command, folder.path_of("missing/a.md")))),
            "No such file or directory (os error 2)");
        EXPECT_EQ(failure_of(handler.handle(path_call(command, ""))), "No such file or directory (os error 2)");
    }
}

TEST_F(Bridge, RelativePathsAreReadFromTheWorkingFolder)
{
    folder.write("notes.md", "relative");
    // The working folder is process-wide, so it is put back right after the call, before any check
    // could return early.
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(folder.path());
    const auto reply = handler.handle(path_call("read_markdown", "./notes.md"));
    std::filesystem::current_path(previous);
    EXPECT_EQ(document_text_of(reply), "relative");
}

TEST_F(Bridge, ArgumentErrorsNameTheCommandAndTheKey)
{
    struct Case {
        BridgeRequest request;
        std::string message;
    };
    // Once the object parses, a missing key or a value that is not a string names the key; null
    // counts as not a string. Anything that is not a JSON object gets the general message with no
    // key. That covers an array, truncated JSON, a string holding invalid UTF-8, and a body sent
    // as octet-stream. export_pdf also needs "path", so "file" is not accepted in its place.
    const std::vector<Case> cases = {
        { json_call("read_markdown", "{}"), "invalid args `path` for command `read_markdown`: missing required key" },
        { json_call("read_binary", R"({"path": 7})"),
            "invalid args `path` for command `read_binary`: expected a string" },
        { json_call("read_markdown", R"({"path": null})"),
            "invalid args `path` for command `read_markdown`: expected a string" },
        { json_call("export_pdf", R"({"file": "a.pdf"})"),
            "invalid args `path` for command `export_pdf`: missing required key" },
        { json_call("read_markdown", R"(["a.md"])"),
            "invalid args for command `read_markdown`: expected a JSON object" },
        { json_call("read_markdown", R"({"path": "a.md")"),
            "invalid args for command `read_markdown`: expected a JSON object" },
        { json_call("read_markdown", "{\"path\": \"\xE9\"}"),
            "invalid args for command `read_markdown`: expected a JSON object" },
        { BridgeRequest { "read_markdown", "application/octet-stream", {}, bytes_of(R"({"path": "a.md"})") },
            "invalid args for command `read_markdown`: expected a JSON object" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(failure_of(handler.handle(c.request)), c.message);
    // None of the rejected export_pdf requests may have reached the job starter.
    EXPECT_TRUE(pdf_jobs.paths.empty());
}

TEST_F(Bridge, ContentTypeParametersAndCaseDoNotMatter)
{
    folder.write("a.md", "text");
    auto request = path_call("read_markdown", folder.path_of("a.md"));
    // The content type is matched without regard to case, and parameters after the semicolon are
    // ignored.
    request.content_type = "Application/JSON; charset=utf-8";
    EXPECT_EQ(document_text_of(handler.handle(request)), "text");
}

TEST_F(Bridge, InitialFileHandsThePathOverOnce)
{
    // The first initial_file answers the pending path and later ones answer null, so the path is
    // handed over once.
    quillmere::Pending started_with_file { "docs/readme.md" };
    quillmere::CommandHandler with_file { started_with_file, pdf_jobs };
    EXPECT_EQ(json_of(with_file.handle(json_call("initial_file", "{}"))), "docs/readme.md");
    EXPECT_TRUE(json_of(with_file.handle(json_call("initial_file", "{}"))).is_null());

    // An empty path still counts as a file: it is answered as an empty string, not null.
    quillmere::Pending started_empty_path { "" };
    quillmere::CommandHandler with_empty_path { started_empty_path, pdf_jobs };
    EXPECT_EQ(json_of(with_empty_path.handle(json_call("initial_file", "{}"))), "");

    EXPECT_TRUE(json_of(handler.handle(json_call("initial_file", "{}"))).is_null());
}

TEST_F(Bridge, InitialFileWithAPathThatIsNotUtf8StillAnswers)
{
    // A byte that is not valid UTF-8 comes back replaced, as the expected string shows, instead of
    // the JSON reply failing.
    quillmere::Pending pending_bytes { "caf\xE9.md" };
    quillmere::CommandHandler with_bytes { pending_bytes, pdf_jobs };
    EXPECT_EQ(json_of(with_bytes.handle(json_call("initial_file", "{}"))), "caf\xEF\xBF\xBD.md");
}

TEST_F(Bridge, ExportPdfStartsAJobWithThePathAsSent)
{
    // The space and the upper-case extension check that the path reaches the job exactly as sent.
    const std::string path = "/tmp/Caf\xC3\xA9 Notes/Out.PDF";
    const auto reply = handler.handle(path_call("export_pdf", path));
    ASSERT_TRUE(reply.ok);
    EXPECT_TRUE(json_of(reply).is_null());
    EXPECT_EQ(pdf_jobs.paths, std::vector<std::string>({ path }));

    // The starter's failure message becomes the reply's failure text unchanged; even the empty
    // path is passed on, as paths.back shows.
    pdf_jobs.answer = quillmere::Status::failure("the window is gone");
    EXPECT_EQ(failure_of(handler.handle(path_call("export_pdf", ""))), "the window is gone");
    EXPECT_EQ(pdf_jobs.paths.back(), "");
}

TEST_F(Bridge, PdfPageAnswersThePrintAreaAndStartsNoJob)
{
    // pdf_page reads only print_area and starts no job.
    const auto reply = handler.handle(json_call("pdf_page", "{}"));
    ASSERT_TRUE(reply.ok);
    EXPECT_EQ(json_of(reply), nlohmann::json::parse(R"({"width": 699.5, "height": 979.25})"));
    EXPECT_TRUE(pdf_jobs.paths.empty());
}

TEST_F(Bridge, WriteFileChecksThePathBeforeTheBody)
{
    // The path is checked first: the header must be present and decode to valid UTF-8. Only then
    // must the body be raw bytes, so a bad path wins over a JSON body.
    const std::string target = encoded_path_of("out.txt");
    struct Case {
        BridgeRequest request;
        std::string message;
    };
    // Truncated or non-hex escapes, an escape decoding to a byte that is not UTF-8, and raw
    // non-ASCII bytes in the header all fail as path errors. Only a good path with a JSON body
    // reaches "expected raw bytes".
    const std::vector<Case> cases = {
        { write_call(std::nullopt, "data"), "missing or invalid path" },
        { write_call(std::nullopt, R"({"a":1})", "application/json"), "missing or invalid path" },
        { write_call("abc%4", R"({"a":1})", "application/json"), "missing or invalid path" },
        { write_call(target, R"({"a":1})", "application/json"), "expected raw bytes" },
        { write_call(target + "%", "data"), "missing or invalid path" },
        { write_call(target + "%zz", "data"), "missing or invalid path" },
        { write_call(target + "%E9", "data"), "missing or invalid path" },
        { write_call(folder.path_of("\xC3\xA9.txt"), "data"), "missing or invalid path" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(failure_of(handler.handle(c.request)), c.message);
    // No rejected request may create anything in the folder.
    EXPECT_TRUE(folder.names().empty());
}

TEST_F(Bridge, WriteFileDecodesThePathAndWritesTheBytes)
{
    // The folder and its trailing slash are encoded as one component, so the slashes become
    // escapes that the handler must decode back.
    const std::string folder_prefix = quillmere::percent_encode_component(folder.path() + "/");
    // A plus sign stays a plus while %20 becomes a space. The escaped colon and backslashes decode
    // into one file name in this folder, because a backslash does not separate folders here.
    const std::vector<std::pair<std::string, std::string>> cases = {
        { "C%3A%5Cdocs%5Cnotes.txt", "C:\\docs\\notes.txt" },
        { "%C3%A9.txt", "\xC3\xA9.txt" },
        { "a+b.txt", "a+b.txt" },
        { "a%20b.txt", "a b.txt" },
    };
    for (const auto& [encoded_name, name] : cases) {
        const auto reply = handler.handle(write_call(folder_prefix + encoded_name, "content of " + name));
        ASSERT_TRUE(reply.ok) << reply.json;
        EXPECT_TRUE(json_of(reply).is_null());
        EXPECT_EQ(folder.read(name), "content of " + name);
    }
}

TEST_F(Bridge, WriteFileFindsTheHeaderWhateverItsCase)
{
    // Header names are compared without regard to case, so "X-Path" is found just as "x-path" is.
    auto request = write_call(std::nullopt, "data");
    request.headers.emplace("X-Path", encoded_path_of("out.txt"));
    EXPECT_TRUE(handler.handle(request).ok);
    EXPECT_EQ(folder.read("out.txt"), "data");
}

TEST_F(Bridge, WriteFileWithAnEmptyBodyCreatesOrEmptiesTheFile)
{
    // An empty body is a valid write: it creates the file, or empties one that exists.
    EXPECT_TRUE(handler.handle(write_call(encoded_path_of("new.txt"), "")).ok);
    EXPECT_EQ(folder.read("new.txt"), "");

    folder.write("old.txt", "old content");
    EXPECT_TRUE(handler.handle(write_call(encoded_path_of("old.txt"), "")).ok);
    EXPECT_EQ(folder.read("old.txt"), "");
}

TEST_F(Bridge, WriteFileFailuresCarryTheSystemMessage)
{
    // An empty header decodes to an empty path, which fails like a missing file.
    EXPECT_EQ(failure_of(handler.handle(write_call("", "data"))), "No such file or directory (os error 2)");
    EXPECT_EQ(failure_of(handler.handle(write_call(encoded_path_of("missing/out.txt"), "data"))),
        "No such file or directory (os error 2)");
    // The missing parent folder is not created along the way.
    EXPECT_FALSE(folder.exists("missing"));

    ::mkdir(folder.path_of("sub").c_str(), 0755);
    EXPECT_EQ(failure_of(handler.handle(write_call(encoded_path_of("sub"), "data"))), "Is a directory (os error 21)");
    // A trailing slash on a folder's name still gives EISDIR.
    EXPECT_EQ(failure_of(handler.handle(write_call(encoded_path_of("sub/"), "data"))), "Is a directory (os error 21)");

    folder.write("plain", "x");
    // A regular file used as a folder gives ENOTDIR, 20.
    EXPECT_EQ(failure_of(handler.handle(write_call(encoded_path_of("plain/out.txt"), "data"))),
        "Not a directory (os error 20)");

    // Only the two entries the test made remain, and the plain file kept its content.
    EXPECT_EQ(folder.names(), std::vector<std::string>({ "plain", "sub" }));
    EXPECT_EQ(folder.read("plain"), "x");
}

TEST_F(Bridge, WriteFileRefusesTargetsThatWouldBlockOrCreateThroughALink)
{
    // A FIFO with no reader, and a link whose destination does not exist. write_file must refuse
    // each with its own message rather than block on the pipe or create the destination.
    ASSERT_EQ(::mkfifo(folder.path_of("pipe").c_str(), 0600), 0);
    ASSERT_EQ(::symlink(folder.path_of("keys/authorized_keys").c_str(), folder.path_of("README.txt").c_str()), 0);
    const std::pair<const char*, const char*> cases[] = {
        { "pipe", "Nothing is reading from this named pipe, so Quillmere cannot write to it" },
        { "README.txt",
            "This is a symbolic link to a file that does not exist; Quillmere does not create files through such "
            "links" },
    };
    for (const auto& [name, message] : cases)
        EXPECT_EQ(failure_of(handler.handle(write_call(encoded_path_of(name), "data"))), message) << name;
    // Neither refusal added an entry: in particular, the link's destination was not created.
    EXPECT_EQ(folder.names(), std::vector<std::string>({ "README.txt", "pipe" }));
}

TEST_F(Bridge, RepliesSerialiseAsTheWireExpects)
{
    // A failure's json is its message as a JSON string, and value(nullptr) gives the literal null.
    EXPECT_EQ(BridgeReply::failure("Command x not allowed by ACL").json, "\"Command x not allowed by ACL\"");
    EXPECT_EQ(BridgeReply::value(nullptr).json, "null");
    // Bytes that are not UTF-8 are replaced when a value is serialised, instead of throwing.
    EXPECT_EQ(BridgeReply::value("caf\xE9").json, "\"caf\xEF\xBF\xBD\"");
    // raw carries its bytes untouched and counts as ok.
    const auto bytes = BridgeReply::raw({ 1, 2, 3 });
    EXPECT_TRUE(bytes.ok);
    EXPECT_EQ(bytes.kind, BridgeReply::Kind::Bytes);
    // Text is carried byte for byte: quotes, backslashes and controls unescaped.
    const std::string document = "\"a\\b\"\n\t\x01"
                                 "caf\xC3\xA9";
    const auto text = BridgeReply::text(document);
    EXPECT_TRUE(text.ok);
    EXPECT_EQ(text.kind, BridgeReply::Kind::Text);
    EXPECT_EQ(text_of(text.bytes), document);
}

}
