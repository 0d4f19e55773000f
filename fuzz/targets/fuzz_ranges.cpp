// Range headers: parse_range_header against any file size, then the answers
// serve_local_file builds from them for real files made at start-up.
//
// Input: the first line is the file size in decimal (saturating; anything
// after the digits is ignored), the rest is the Range header.

#include "fuzz_support.h"

#include "core/ByteRanges.h"
#include "core/LocalFiles.h"
#include "core/percent.h"

#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using quillmere::ByteRange;
using quillmere::RangeRequest;

// One real file on disk, with its content kept in memory so that answers can be compared byte for
// byte.
struct LocalFile {
    std::string path;
    // "/" and the absolute path, percent-encoded, as the page asks for it.
    std::string url_path;
    std::string content;
};

// Encodes the whole path, then turns each "%2F" back into "/": "/tmp/f" gives "%2Ftmp%2Ff", then
// "/tmp/f", and after the leading slash "//tmp/f".
std::string url_path_of(const std::string& path)
{
    std::string encoded = quillmere::percent_encode_component(path);
    // The search goes on at slash + 1 because three characters have just become one.
    for (std::size_t slash = encoded.find("%2F"); slash != std::string::npos; slash = encoded.find("%2F", slash + 1))
        encoded.replace(slash, 3, "/");
    return "/" + encoded;
}

// Files of a few sizes in a fresh folder: empty, one byte, and one long
// enough for many ranges. Each byte differs from its neighbours, so a range
// taken from the wrong place shows.
std::vector<LocalFile> make_files()
{
    const char* temporary = std::getenv("TMPDIR");
    std::string folder = std::string(temporary && *temporary ? temporary : "/tmp") + "/quillmere-fuzz-ranges-XXXXXX";
    fuzz::check(::mkdtemp(folder.data()) != nullptr, "a temporary folder can be made", folder);

    std::vector<LocalFile> files;
    for (const std::size_t size : {0, 1, 1000}) {
        std::string content;
        for (std::size_t index = 0; index < size; ++index)
            content.push_back(static_cast<char>('A' + index % 26 + (index / 26 % 2) * 32));
        const std::string path = folder + "/file-" + std::to_string(size) + ".bin";
        std::ofstream(path, std::ios::binary) << content;
        files.push_back({path, url_path_of(path), std::move(content)});
    }
    // The files are read on every run; removing them at exit keeps /tmp tidy.
    static std::vector<std::string> to_remove;
    for (const auto& file : files)
        to_remove.push_back(file.path);
    // The folder goes last, because remove deletes a folder only once it is empty.
    to_remove.push_back(folder);
    std::atexit([] {
        for (const auto& path : to_remove)
            ::remove(path.c_str());
    });
    return files;
}

const std::vector<LocalFile>& files()
{
    // Built on the first input only; every later run reads the same files.
    static const std::vector<LocalFile> made = make_files();
    return made;
}

// Reads leading digits and stops at the first other byte: "12abc" gives 12, an empty line gives 0,
// and overflow stays at the maximum.
std::uint64_t parse_size(std::string_view line)
{
    constexpr std::uint64_t saturated = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t value = 0;
    for (const char digit : line) {
        if (digit < '0' || digit > '9')
            break;
        const auto amount = static_cast<std::uint64_t>(digit - '0');
        // value * 10 + amount fits exactly when value is at most (max - amount) / 10; anything
        // larger goes to the maximum.
        value = value > (saturated - amount) / 10 ? saturated : value * 10 + amount;
    }
    return value;
}

// Checks the parser on its own against any size from the input, including sizes no real file has.
void check_request(const RangeRequest& request, std::uint64_t size)
{
    switch (request.outcome) {
    case RangeRequest::Outcome::Ignored:
    case RangeRequest::Outcome::Unsatisfiable:
        fuzz::check(request.ranges.empty(), "only a satisfiable request lists ranges");
        return;
    case RangeRequest::Outcome::Satisfiable:
        break;
    }
    fuzz::check(size > 0, "an empty file has no satisfiable range");
    fuzz::check(!request.ranges.empty(), "a satisfiable request lists its ranges");
    // More than 64 ranges must not be returned, whatever the header lists.
    fuzz::check(request.ranges.size() <= 64, "a request holds a few dozen ranges at most");
    std::uint64_t total = 0;
    for (const ByteRange& range : request.ranges) {
        fuzz::check(range.first <= range.last, "a range is not reversed");
        fuzz::check(range.last < size, "a range lies inside the file");
        total += range.length();
    }
    // This bounds the sum, so repeated or overlapping ranges cannot ask for more bytes than the
    // file holds.
    fuzz::check(total <= size, "the ranges ask for no more bytes than the file holds");
}

// Names are compared exactly, case included, and the first match wins.
std::optional<std::string> header(const quillmere::HttpAnswer& answer, std::string_view name)
{
    for (const auto& [key, value] : answer.headers) {
        if (key == name)
            return value;
    }
    return std::nullopt;
}

// The Content-Range form: range 0 to 9 of a 1000-byte file gives "bytes 0-9/1000".
std::string content_range(const ByteRange& range, std::size_t size)
{
    return "bytes " + std::to_string(range.first) + "-" + std::to_string(range.last) + "/" + std::to_string(size);
}

// Takes one line off the front of body, together with its CRLF, and fails the input when no CRLF
// is left.
std::string_view take_line(std::string_view& body)
{
    const auto end = body.find("\r\n");
    fuzz::check(end != std::string_view::npos, "every part line ends with CRLF");
    const auto line = body.substr(0, end);
    body.remove_prefix(end + 2);
    return line;
}

// Walks a multipart/byteranges body and checks each part against the ranges.
void check_multipart(std::string_view body, std::string_view boundary, const std::vector<ByteRange>& ranges, const LocalFile& file)
{
    const std::string delimiter = "--" + std::string(boundary);
    for (const ByteRange& range : ranges) {
        fuzz::check(take_line(body) == delimiter, "a part starts with the boundary");
        fuzz::check(take_line(body).starts_with("Content-Type: "), "a part names its type");
        fuzz::check(take_line(body) == "Content-Range: " + content_range(range, file.content.size()), "a part names its range");
        fuzz::check(take_line(body).empty(), "a blank line ends the part headers");
        // The + 2 is for the CRLF that must follow the part's bytes.
        fuzz::check(body.size() >= range.length() + 2, "the part holds its bytes");
        fuzz::check(body.substr(0, range.length()) == std::string_view(file.content).substr(range.first, range.length()),
            "a part holds the file's bytes of its range");
        body.remove_prefix(range.length());
        fuzz::check(take_line(body).empty(), "the part's bytes end with CRLF");
    }
    // After the last part only the closing delimiter may remain, such as "--b--" followed by CRLF
    // for the boundary "b".
    fuzz::check(body == delimiter + "--\r\n", "the body ends with the closing boundary");
}

void check_served(const LocalFile& file, std::string_view range_header)
{
    const quillmere::HttpAnswer answer = quillmere::serve_local_file(file.url_path, range_header);
    // The header is parsed again with the real file size, and that outcome decides what the served
    // answer must look like.
    const RangeRequest request = quillmere::parse_range_header(range_header, file.content.size());
    const std::string_view body(reinterpret_cast<const char*>(answer.body.data()), answer.body.size());
    const auto content_type = header(answer, "Content-Type");
    fuzz::check(content_type.has_value(), "every answer has a content type");

    switch (request.outcome) {
    case RangeRequest::Outcome::Ignored:
        fuzz::check(answer.status == 200, "an ignored range gives the whole file");
        fuzz::check(body == file.content, "a 200 body is the whole file");
        fuzz::check(!header(answer, "Content-Range"), "a 200 answer has no Content-Range");
        return;
    case RangeRequest::Outcome::Unsatisfiable:
        fuzz::check(answer.status == 416, "an unsatisfiable range gives 416");
        fuzz::check(body.empty(), "a 416 answer has no body");
        fuzz::check(header(answer, "Content-Range") == "bytes */" + std::to_string(file.content.size()),
            "a 416 answer names the file size");
        return;
    case RangeRequest::Outcome::Satisfiable:
        break;
    }

    fuzz::check(answer.status == 206, "a satisfiable range gives 206");
    // A single range gets a plain 206 with its own Content-Range; only two or more ranges use a
    // multipart answer.
    if (request.ranges.size() == 1) {
        const ByteRange& range = request.ranges.front();
        fuzz::check(header(answer, "Content-Range") == content_range(range, file.content.size()), "Content-Range names the range");
        fuzz::check(body == std::string_view(file.content).substr(range.first, range.length()), "a 206 body is the range's bytes");
        return;
    }
    constexpr std::string_view multipart = "multipart/byteranges; boundary=";
    fuzz::check(content_type->starts_with(multipart), "several ranges give a multipart answer", *content_type);
    fuzz::check(!header(answer, "Content-Range"), "a multipart answer has no Content-Range of its own");
    const std::string boundary = content_type->substr(multipart.size());
    fuzz::check(!boundary.empty(), "the boundary is not empty");
    // The boundary must not occur in the file, because otherwise a reader could split a part
    // inside its bytes.
    fuzz::check(file.content.find(boundary) == std::string::npos, "the boundary does not occur in the file");
    check_multipart(body, boundary, request.ranges, file);
}

}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto [size_line, range_header] = fuzz::split_first_line(fuzz::text_of(data, size));
    const std::uint64_t file_size = parse_size(size_line);
    // First the parser alone with the size from the input; the real files below have their own
    // sizes.
    check_request(quillmere::parse_range_header(range_header, file_size), file_size);

    // Every real file sees the same header, so their answers stay comparable.
    for (const LocalFile& file : files())
        check_served(file, range_header);
    return 0;
}
