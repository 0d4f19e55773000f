/*
 * Routes the page's calls by command name to file reads and writes, the pending initial file and
 * PDF jobs. handle wraps dispatch so that each call yields one BridgeReply even when an exception
 * escapes, and each command method turns a failed argument, read, write or job start into a
 * failure reply. Reads and export_pdf take their path from the JSON argument object, while
 * write_file takes it from the percent-encoded x-path header and the raw body as the contents.
 * handles answers from command_names, so that list must hold the same names dispatch checks.
 */
#include "core/CommandHandler.h"

#include "core/bridge_arguments.h"
#include "core/file_io.h"
#include "core/percent.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <exception>
#include <optional>

namespace quillmere {

namespace {

constexpr std::array<std::string_view, 6> command_names = {
    "read_markdown",
    "read_binary",
    "write_file",
    "initial_file",
    "export_pdf",
    "pdf_page",
};

constexpr std::string_view invalid_path_message = "missing or invalid path";
constexpr std::string_view expected_raw_bytes_message = "expected raw bytes";

// The four-iterator std::equal also compares lengths, and casting to unsigned char keeps
// std::tolower defined for bytes above 0x7F.
bool equal_ignoring_case(std::string_view left, std::string_view right)
{
    return std::equal(left.begin(), left.end(), right.begin(), right.end(),
        [](unsigned char a, unsigned char b) { return std::tolower(a) == std::tolower(b); });
}

// Header names should arrive lower-cased; a transport that forgets is
// still understood.
std::optional<std::string> header_value(const BridgeRequest& request, std::string_view name)
{
    // The exact lower-case key is tried first; the linear scan runs only when it misses.
    if (const auto found = request.headers.find(std::string(name)); found != request.headers.end())
        return found->second;
    for (const auto& [key, value] : request.headers) {
        if (equal_ignoring_case(key, name))
            return value;
    }
    return std::nullopt;
}

// A malformed argument object and a missing or invalid "path" both come back as the failure's
// message.
Result<std::string> path_argument(const BridgeRequest& request)
{
    auto arguments = parse_arguments(request);
    if (!arguments)
        return Result<std::string>::failure(arguments.error());
    return string_argument(arguments.value(), request.command, "path");
}

}

CommandHandler::CommandHandler(Pending& pending, PdfJobStarter& pdf_jobs)
    : m_pending(pending)
    , m_pdf_jobs(pdf_jobs)
{
}

bool CommandHandler::handles(std::string_view command) const
{
    // Answers from command_names alone, without consulting dispatch.
    return std::find(command_names.begin(), command_names.end(), command) != command_names.end();
}

// Only read_markdown and read_binary report true.
bool CommandHandler::only_reads_files(std::string_view command)
{
    return command == "read_markdown" || command == "read_binary";
}

BridgeReply CommandHandler::handle(const BridgeRequest& request)
{
    // The bridge must answer every call exactly once, so even an unexpected
    // exception (out of memory on a huge file) becomes a failure reply.
    try {
        return dispatch(request);
    } catch (const std::exception& exception) {
        return BridgeReply::failure(exception.what());
    } catch (...) {
        return BridgeReply::failure("command `" + request.command + "` failed");
    }
}

BridgeReply CommandHandler::dispatch(const BridgeRequest& request)
{
    const std::string_view command = request.command;
    if (command == "read_markdown")
        return read_markdown(request);
    if (command == "read_binary")
        return read_binary(request);
    if (command == "write_file")
        return write_file(request);
    if (command == "initial_file")
        return initial_file();
    if (command == "export_pdf")
        return export_pdf(request);
    if (command == "pdf_page")
        return pdf_page();
    // Reached only for names outside the six handled above.
    return BridgeReply::failure("command " + request.command + " not found");
}

BridgeReply CommandHandler::read_markdown(const BridgeRequest& request)
{
    const auto path = path_argument(request);
    if (!path)
        return BridgeReply::failure(path.error());
    // The text read is capped at max_document_bytes; read_binary passes no such limit.
    const auto text = read_text_file(path.value(), max_document_bytes);
    if (!text)
        return BridgeReply::failure(text.error());
    return BridgeReply::text(text.value());
}

BridgeReply CommandHandler::read_binary(const BridgeRequest& request)
{
    const auto path = path_argument(request);
    if (!path)
        return BridgeReply::failure(path.error());
    auto bytes = read_binary_file(path.value());
    if (!bytes)
        return BridgeReply::failure(bytes.error());
    return BridgeReply::raw(std::move(bytes).value());
}

BridgeReply CommandHandler::write_file(const BridgeRequest& request)
{
    // The path is checked before the body, so a call with neither a usable
    // path nor raw bytes reports the path.
    const auto header = header_value(request, "x-path");
    if (!header)
        return BridgeReply::failure(std::string(invalid_path_message));
    const auto path = decode_x_path(*header);
    if (!path)
        return BridgeReply::failure(std::string(invalid_path_message));
    // A JSON content type means an argument object arrived instead of file bytes; this is checked
    // only after the path.
    if (is_json_content_type(request.content_type))
        return BridgeReply::failure(std::string(expected_raw_bytes_message));

    const auto written = write_file_safely(*path, request.body);
    if (!written)
        return BridgeReply::failure(written.error());
    return BridgeReply::value(nullptr);
}

BridgeReply CommandHandler::initial_file()
{
    // A pending path is answered as a JSON string, and no pending path as null.
    if (auto path = m_pending.take())
        return BridgeReply::value(std::move(*path));
    return BridgeReply::value(nullptr);
}

BridgeReply CommandHandler::export_pdf(const BridgeRequest& request)
{
    auto path = path_argument(request);
    if (!path)
        return BridgeReply::failure(path.error());
    // The reply reports only whether the job started.
    const auto started = m_pdf_jobs.start_pdf_job(std::move(path).value());
    if (!started)
        return BridgeReply::failure(started.error());
    return BridgeReply::value(nullptr);
}

BridgeReply CommandHandler::pdf_page()
{
    const auto area = m_pdf_jobs.print_area();
    // The print area goes back as an object with width and height.
    return BridgeReply::value(nlohmann::json { { "width", area.width }, { "height", area.height } });
}

}
