// The bridge's request decoding: CommandHandler::handle on any request.
//
// Input, as text:
//   line 1   the command: one of the names below, else its first byte picks one
//   line 2   the content type
//   lines    headers, "name: value", up to an empty line
//   rest     the body
//
// The commands touch real files, so the target works in a fresh folder of
// its own (its working directory) and skips any input whose path could leave
// it: absolute, or with "..". The folder is laid anew after every write.

#include "fuzz_support.h"

#include "core/Bridge.h"
#include "core/Pending.h"
#include "core/percent.h"
#include "core/utf8.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The first six entries of command_names are the handler's own commands; the handles() check in
// LLVMFuzzerTestOneInput compares against exactly that range.
constexpr std::size_t own_commands = 6;
// A first line that names none of these is mapped by its first byte modulo 9, so any byte reaches
// some command: "r" (114) gives 114 % 9 = 6, which is "Read_Markdown".
constexpr std::array<std::string_view, 9> command_names = {
    "read_markdown", "read_binary", "write_file", "initial_file", "export_pdf", "pdf_page",
    // Not the program's (all after the first own_commands): the wrong letter
    // case, a window shell operation, nothing.
    "Read_Markdown", "event.listen", "",
};

// The Pending given to the handler and the initial_file check in check_reply both use this path.
constexpr std::string_view pending_path = "note.md";

// Counts start requests and keeps the last path, so check_reply can tell whether export_pdf
// started a job and for which path.
class FakePdfJobs : public quillmere::PdfJobStarter {
public:
    quillmere::Status start_pdf_job(std::string path) override
    {
        ++m_calls;
        m_path = path;
        // An empty path or one ending in "fail.pdf" fails, so inputs can lead export_pdf to both
        // outcomes.
        if (path.empty() || path.ends_with("fail.pdf"))
            return quillmere::Status::failure("cannot print to " + path);
        return quillmere::Status::success();
    }

    // check_reply expects pdf_page to return exactly this area as {"height":979.25,"width":699.5}.
    quillmere::PrintArea print_area() const override { return { 699.5, 979.25 }; }

    int m_calls = 0;
    std::string m_path;
};

// Folds ASCII letters only: "X-PATH" equals "x-path", while bytes outside A to Z must be equal as
// they are.
bool equal_ignoring_case(std::string_view left, std::string_view right)
{
    if (left.size() != right.size())
        return false;
    for (std::size_t index = 0; index < left.size(); ++index) {
        auto a = left[index];
        auto b = right[index];
        if (a >= 'A' && a <= 'Z')
            a = static_cast<char>(a - 'A' + 'a');
        if (b >= 'A' && b <= 'Z')
            b = static_cast<char>(b - 'A' + 'a');
        if (a != b)
            return false;
    }
    return true;
}

// A purely textual test: it rejects a leading "/" and any "..", even inside a name such as "a..b".
bool stays_inside(std::string_view path)
{
    return !path.starts_with('/') && path.find("..") == std::string_view::npos;
}

// A file that is missing or cannot be opened reads as an empty string.
std::string file_content(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

void write_fixture(const std::string& path, std::string_view content)
{
    // The temporary stream is flushed and closed at the end of the statement, so the file is
    // complete before anything reads it.
    std::ofstream(path, std::ios::binary) << content;
}

// The folder's fixed content: a note with byte order marks and a bad byte,
// a binary file, an empty file and a folder.
void lay_folder()
{
    // Everything goes first, including files that write_file has made, so each lay starts from the
    // same content.
    for (const auto& entry : fs::directory_iterator("."))
        fs::remove_all(entry.path());
    write_fixture("note.md", "\xEF\xBB\xBF\xEF\xBB\xBF# Title\n\nCaf\xC3\xA9 \xFF end\n");
    // The length is given because the content holds zero bytes, which would end a view made from
    // the bare literal.
    write_fixture("picture.png", std::string_view("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16));
    write_fixture("empty.md", "");
    fs::create_directory("folder");
    write_fixture("folder/inner.md", "inner");
}

// Works in a fresh temporary folder from start-up on, and removes it at exit.
void enter_folder()
{
    // Called for every input; the static flag makes the folder only once per process.
    static bool entered = false;
    if (entered)
        return;
    entered = true;
    const char* temporary = std::getenv("TMPDIR");
    // It is static because the atexit callback captures nothing and must still reach the name;
    // mkdtemp fills in the XXXXXX in place.
    static std::string folder = std::string(temporary && *temporary ? temporary : "/tmp") + "/quillmere-fuzz-bridge-XXXXXX";
    fuzz::check(::mkdtemp(folder.data()) != nullptr, "a temporary folder can be made", folder);
    fuzz::check(::chdir(folder.c_str()) == 0, "the target can enter its folder", folder);
    lay_folder();
    std::atexit([] {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    });
}

quillmere::BridgeRequest parse_request(std::string_view input)
{
    quillmere::BridgeRequest request;
    auto [command, rest] = fuzz::split_first_line(input);
    // An empty first line picks the last name, "", and any other line picks by its first byte; an
    // exact name then overrides the pick in the loop below.
    request.command = std::string(command_names[command.empty() ? command_names.size() - 1 : static_cast<std::uint8_t>(command.front()) % command_names.size()]);
    // An exact name wins over the pick: "event.listen" stays itself, although its "e" (101 % 9 =
    // 2) would pick "write_file".
    for (const auto name : command_names) {
        if (command == name)
            request.command = std::string(name);
    }
    auto [content_type, after_type] = fuzz::split_first_line(rest);
    request.content_type = std::string(content_type);
    rest = after_type;
    while (!rest.empty()) {
        const auto [line, after] = fuzz::split_first_line(rest);
        rest = after;
        if (line.empty())
            break;
        const auto colon = line.find(':');
        // A line with no colon becomes a header whose name is the whole line and whose value is
        // empty.
        std::string_view value = colon == std::string_view::npos ? std::string_view() : line.substr(colon + 1);
        if (value.starts_with(' '))
            value.remove_prefix(1);
        // The same name seen again keeps the last value; "X-Path" and "x-path" remain separate
        // entries.
        request.headers.insert_or_assign(std::string(line.substr(0, colon)), std::string(value));
    }
    // The body is everything after the empty line, including its own line breaks.
    request.body.assign(rest.begin(), rest.end());
    return request;
}

// False when any path the handler could take from the request might lead
// out of the folder. Looks at every spelling, so it never trusts the
// handler's own choice.
bool confined(const quillmere::BridgeRequest& request)
{
    for (const auto& [name, value] : request.headers) {
        if (!equal_ignoring_case(name, "x-path"))
            continue;
        // Both decodings are checked: the lenient one always gives text, while decode_x_path
        // counts only when it returns a value.
        if (!stays_inside(quillmere::percent_decode_lenient(value)))
            return false;
        if (const auto decoded = quillmere::decode_x_path(value); decoded && !stays_inside(*decoded))
            return false;
    }
    // Parsing without exceptions: a malformed body becomes a discarded value, which is not an
    // object. The body is read whatever the content type says.
    const auto arguments = nlohmann::json::parse(request.body.begin(), request.body.end(), nullptr, false);
    if (arguments.is_object()) {
        const auto path = arguments.find("path");
        if (path != arguments.end() && path->is_string() && !stays_inside(path->get_ref<const std::string&>()))
            return false;
    }
    return true;
}

// The x-path the handler reads: the lower-case name, else any spelling.
std::optional<std::string> x_path_header(const quillmere::BridgeRequest& request)
{
    // The exact lower-case name comes first; otherwise the first case-insensitive match in the
    // map's order wins.
    if (const auto found = request.headers.find("x-path"); found != request.headers.end())
        return found->second;
    for (const auto& [name, value] : request.headers) {
        if (equal_ignoring_case(name, "x-path"))
            return value;
    }
    return std::nullopt;
}

std::optional<std::string> json_path(const quillmere::BridgeRequest& request)
{
    // A path counts only with a JSON content type and an object body whose "path" is a string.
    if (!quillmere::is_json_content_type(request.content_type))
        return std::nullopt;
    const auto arguments = nlohmann::json::parse(request.body.begin(), request.body.end(), nullptr, false);
    if (request.body.empty() || !arguments.is_object())
        return std::nullopt;
    const auto path = arguments.find("path");
    if (path == arguments.end() || !path->is_string())
        return std::nullopt;
    return path->get<std::string>();
}

nlohmann::json parsed_reply(const quillmere::BridgeReply& reply)
{
    // Called only where a JSON reply is expected; any other kind fails the input before it is
    // parsed.
    fuzz::check(reply.kind == quillmere::BridgeReply::Kind::Json, "the reply is JSON");
    auto value = nlohmann::json::parse(reply.json, nullptr, false);
    fuzz::check(!value.is_discarded(), "the reply is well-formed JSON", reply.json);
    return value;
}

void check_reply(const quillmere::BridgeRequest& request, const quillmere::BridgeReply& reply, const FakePdfJobs& pdf_jobs)
{
    const std::string& command = request.command;
    if (reply.kind == quillmere::BridgeReply::Kind::Bytes)
        fuzz::check(command == "read_binary" && reply.ok, "only a read_binary that worked answers bytes");
    else if (reply.kind == quillmere::BridgeReply::Kind::Text)
        fuzz::check(command == "read_markdown" && reply.ok, "only a read_markdown that worked answers text");
    else
        fuzz::check(quillmere::is_valid_utf8(reply.json), "JSON text is valid UTF-8", reply.json);
    // Every failure, whatever the command, must be a single JSON string message.
    if (!reply.ok)
        fuzz::check(parsed_reply(reply).is_string(), "a failure carries one message", reply.json);
    // pdf_jobs is new for each input, so m_calls counts the starts made by this one handle call.
    if (command == "export_pdf")
        fuzz::check(pdf_jobs.m_calls <= 1, "a print job starts at most once");
    else
        fuzz::check(pdf_jobs.m_calls == 0, "only export_pdf starts print jobs");

    const auto path = json_path(request);
    if (command == "read_markdown") {
        fuzz::check(!reply.ok || path.has_value(), "read_markdown needs a path");
        if (reply.ok) {
            // The expected text is decode_text_file applied to the bytes on disk, so the reply
            // must equal what that function gives, byte for byte.
            const auto expected = quillmere::decode_text_file(file_content(*path));
            fuzz::check(expected.ok(), "read_markdown answers only for text files", *path);
            const std::string text(reply.bytes.begin(), reply.bytes.end());
            fuzz::check(reply.kind == quillmere::BridgeReply::Kind::Text && quillmere::is_valid_utf8(text),
                "read_markdown answers UTF-8 text", *path);
            fuzz::check(text == expected.value(), "read_markdown answers the file's text", *path);
        }
    } else if (command == "read_binary") {
        fuzz::check(!reply.ok || path.has_value(), "read_binary needs a path");
        if (reply.ok) {
            fuzz::check(reply.kind == quillmere::BridgeReply::Kind::Bytes, "read_binary answers bytes");
            const std::string content = file_content(*path);
            fuzz::check(std::string_view(reinterpret_cast<const char*>(reply.bytes.data()), reply.bytes.size()) == content,
                "read_binary answers the file's bytes", *path);
        }
    } else if (command == "write_file") {
        const auto header = x_path_header(request);
        const auto decoded = header ? quillmere::decode_x_path(*header) : std::nullopt;
        // An x-path that does not decode must fail with that exact message, and a JSON content
        // type must fail as well; otherwise either outcome is allowed.
        if (!decoded)
            fuzz::check(!reply.ok && parsed_reply(reply) == "missing or invalid path", "a bad x-path is named as such");
        else if (quillmere::is_json_content_type(request.content_type))
            fuzz::check(!reply.ok && parsed_reply(reply) == "expected raw bytes", "write_file wants raw bytes");
        if (reply.ok) {
            fuzz::check(reply.json == "null", "write_file answers null");
            const std::string body(request.body.begin(), request.body.end());
            // The file is read back before lay_folder puts the folder back in its fixed state.
            fuzz::check(file_content(*decoded) == body, "the file holds what was written", *decoded);
        }
    } else if (command == "initial_file") {
        // The first call on a new handler hands out the path; the second call in
        // LLVMFuzzerTestOneInput must answer null.
        fuzz::check(reply.ok && parsed_reply(reply) == pending_path, "initial_file hands out the pending path");
    } else if (command == "pdf_page") {
        fuzz::check(reply.ok && reply.json == R"({"height":979.25,"width":699.5})", "pdf_page answers the print area", reply.json);
    } else if (command == "export_pdf") {
        // Success must match exactly the case where one job started with the JSON path, and that
        // path is neither empty nor ending in "fail.pdf".
        fuzz::check(reply.ok == (path && pdf_jobs.m_calls == 1 && pdf_jobs.m_path == *path && !pdf_jobs.m_path.ends_with("fail.pdf") && !path->empty()),
            "export_pdf succeeds exactly when its job starts");
        if (reply.ok)
            fuzz::check(reply.json == "null", "export_pdf answers null");
    } else {
        // Covers "Read_Markdown", "event.listen" and "" as well as any other name, each with the
        // exact "command NAME not found" message.
        fuzz::check(!reply.ok && parsed_reply(reply) == "command " + command + " not found", "other commands are not found");
    }
}

}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    enter_folder();
    const quillmere::BridgeRequest request = parse_request(fuzz::text_of(data, size));
    // -1 keeps an input that could write around the machine out of the corpus.
    if (!confined(request))
        return -1;

    // Made again for each input, so the one-time hand-out of the pending path starts over on every
    // run.
    quillmere::Pending pending {std::string(pending_path)};
    FakePdfJobs pdf_jobs;
    quillmere::CommandHandler handler(pending, pdf_jobs);
    // handles() must be true for exactly the six names in the range of the handler's own commands.
    fuzz::check(handler.handles(request.command) == (std::find(command_names.begin(), command_names.begin() + own_commands, request.command) != command_names.begin() + own_commands),
        "the handler knows its own commands only");

    const quillmere::BridgeReply reply = handler.handle(request);
    check_reply(request, reply, pdf_jobs);

    if (request.command == "initial_file") {
        const quillmere::BridgeReply again = handler.handle(request);
        fuzz::check(again.ok && again.json == "null", "the pending path is handed out once");
    }
    // The folder is laid again only after write_file.
    if (request.command == "write_file")
        lay_folder();
    return 0;
}
