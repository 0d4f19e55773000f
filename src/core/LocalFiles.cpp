/*
 * Serves a local file for the asset origin. The URL path is cut at "?" or "#", stripped of one
 * leading "/", percent-decoded and read whole within max_picture_bytes. Read failures become
 * plain-text 403, 404 or 500 answers. Without a usable Range the answer is 200 with the whole
 * file, an unsatisfiable one gets 416, one range a 206 slice, and several ranges a 206
 * multipart/byteranges body with a random boundary.
 */
#include "core/LocalFiles.h"

#include "core/ByteRanges.h"
#include "core/file_io.h"
#include "core/media_types.h"
#include "core/percent.h"

#include <cerrno>
#include <random>

namespace quillmere {

namespace {

using Bytes = std::vector<std::uint8_t>;

HttpAnswer status_only(int status, std::string reason)
{
    // The body stays empty; only the status, reason and a plain-text type are set.
    return HttpAnswer { status, std::move(reason), { { "Content-Type", "text/plain; charset=utf-8" } }, {} };
}

HttpAnswer answer_for_open_error(int error_number)
{
    // Permission errors give 403; every other errno, ENOENT included, gives 404.
    if (error_number == EACCES || error_number == EPERM)
        return status_only(403, "Forbidden");
    return status_only(404, "Not Found");
}

std::string content_range(const ByteRange& range, std::uint64_t size)
{
    // For bytes 0 to 99 of a 1000-byte file this gives "bytes 0-99/1000"; last is inclusive.
    return "bytes " + std::to_string(range.first) + "-" + std::to_string(range.last) + "/" + std::to_string(size);
}

void append(Bytes& body, std::string_view text)
{
    body.insert(body.end(), text.begin(), text.end());
}

void append(Bytes& body, const Bytes& file, const ByteRange& range)
{
    // last is inclusive, so the end iterator is last + 1; this relies on range.last being below
    // file.size().
    body.insert(body.end(), file.begin() + static_cast<std::ptrdiff_t>(range.first),
        file.begin() + static_cast<std::ptrdiff_t>(range.last + 1));
}

std::string make_boundary()
{
    // One 64-bit draw yields 16 hex digits, four bits each from the low end, so the boundary is
    // "quillmere-" plus 16 digits; the generator is seeded once per thread.
    constexpr std::string_view hex_digits = "0123456789abcdef";
    thread_local std::mt19937_64 generator { std::random_device {}() };
    std::string boundary = "quillmere-";
    for (std::uint64_t bits = generator(), count = 0; count < 16; ++count, bits >>= 4)
        boundary.push_back(hex_digits[bits & 0x0F]);
    return boundary;
}

// Reads a regular file whole, up to the picture limit. Folders, devices,
// pipes and files too large to serve are all simply not there for a picture.
std::optional<HttpAnswer> read_picture(const std::string& path, Bytes& bytes)
{
    auto read = read_regular_file(path, max_picture_bytes);
    switch (read.outcome) {
    case FileRead::Outcome::Read:
        bytes = std::move(read.bytes);
        return std::nullopt;
    case FileRead::Outcome::SystemError:
        // EIO becomes 500; other system errors go through the 403/404 mapping.
        if (read.error_number == EIO)
            return status_only(500, "Internal Server Error");
        return answer_for_open_error(read.error_number);
    case FileRead::Outcome::NotRegular:
    case FileRead::Outcome::TooLarge:
        break;
    }
    return status_only(404, "Not Found");
}

}

HttpAnswer serve_local_file(std::string_view url_path, std::optional<std::string_view> range_header)
{
    // The query and fragment go before decoding, so an encoded "%3F" survives as "?" in the file
    // name.
    url_path = url_path.substr(0, url_path.find_first_of("?#"));
    // Only one leading "/" is removed, so "//tmp/a.png" yields "/tmp/a.png".
    if (url_path.starts_with('/'))
        url_path.remove_prefix(1);
    const std::string path = percent_decode_lenient(url_path);
    // A NUL would cut the path short and name another file.
    if (path.find('\0') != std::string::npos)
        return status_only(404, "Not Found");

    Bytes file;
    if (auto failed = read_picture(path, file))
        return std::move(*failed);

    const std::string media_type(local_file_media_type(path));
    const std::uint64_t size = file.size();
    std::vector<std::pair<std::string, std::string>> common = {
        { "Accept-Ranges", "bytes" },
        { "X-Content-Type-Options", "nosniff" },
    };

    const RangeRequest request = range_header ? parse_range_header(*range_header, size) : RangeRequest {};
    switch (request.outcome) {
    case RangeRequest::Outcome::Ignored: {
        // The Content-Type follows the Accept-Ranges and nosniff headers.
        HttpAnswer answer { 200, "OK", std::move(common), std::move(file) };
        answer.headers.emplace_back("Content-Type", media_type);
        return answer;
    }
    case RangeRequest::Outcome::Unsatisfiable: {
        HttpAnswer answer = status_only(416, "Range Not Satisfiable");
        answer.headers.insert(answer.headers.end(), common.begin(), common.end());
        answer.headers.emplace_back("Content-Range", "bytes */" + std::to_string(size));
        return answer;
    }
    case RangeRequest::Outcome::Satisfiable:
        break;
    }

    HttpAnswer answer { 206, "Partial Content", std::move(common), {} };
    // A single range 0 to 99 of 1000 bytes gives a 100-byte body with the file's own type and
    // Content-Range "bytes 0-99/1000".
    if (request.ranges.size() == 1) {
        const ByteRange& range = request.ranges.front();
        answer.headers.emplace_back("Content-Type", media_type);
        answer.headers.emplace_back("Content-Range", content_range(range, size));
        append(answer.body, file, range);
        return answer;
    }

    const std::string boundary = make_boundary();
    answer.headers.emplace_back("Content-Type", "multipart/byteranges; boundary=" + boundary);
    for (const ByteRange& range : request.ranges) {
        // Each part is a delimiter line, its own Content-Type and Content-Range headers, a blank
        // line, the bytes and a CRLF; the closing delimiter ends in "--".
        append(answer.body, "--" + boundary + "\r\n");
        append(answer.body, "Content-Type: " + media_type + "\r\n");
        append(answer.body, "Content-Range: " + content_range(range, size) + "\r\n\r\n");
        append(answer.body, file, range);
        append(answer.body, "\r\n");
    }
    append(answer.body, "--" + boundary + "--\r\n");
    return answer;
}

}
