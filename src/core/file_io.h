#pragma once

#include "core/Result.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quillmere {

// Every path is used exactly as given; a relative one is relative to the
// working directory. Failures carry the text "{message} (os error {code})".

// The largest document the viewer opens. Measured: plain prose of 8 MiB takes
// the web view about 8 s to show, 32 MiB about 25 s and 64 MiB a minute, and
// every extra megabyte of tables, code or math costs far more; beyond this
// the window would sit frozen for minutes or the content process run out of
// memory.
inline constexpr std::uint64_t max_document_bytes = 32ull * 1024 * 1024;

// The largest picture the viewer serves or hands to the exporter. Photos
// from cameras are a few tens of megabytes at most; beyond this a picture
// would only fill memory, since each is held whole while it is served.
inline constexpr std::uint64_t max_picture_bytes = 64ull * 1024 * 1024;

// Only regular files are read: a pipe would block the program until someone
// writes to it, and a device such as /dev/zero never ends. The limit counts
// the bytes really read, not the size the file reports: files under /proc
// report 0 and some of them never end.
struct FileRead {
    enum class Outcome { Read, SystemError, NotRegular, TooLarge };
    Outcome outcome;
    // Of a SystemError; EISDIR for a folder; otherwise 0.
    int error_number = 0;
    // Empty when read.
    std::string message;
    std::vector<std::uint8_t> bytes;
};
FileRead read_regular_file(const std::string& path, std::uint64_t max_bytes);

// The whole file as text (decode_text_file): UTF-8, or UTF-16 after its byte
// order mark; a file with a NUL byte near its start is refused as not text.
// A file larger than max_bytes is refused with a message naming the limit.
Result<std::string> read_text_file(const std::string& path, std::uint64_t max_bytes = max_document_bytes);

// The whole file as bytes.
Result<std::vector<std::uint8_t>> read_binary_file(
    const std::string& path, std::uint64_t max_bytes = max_picture_bytes);

// "12.3 MB"-style text for a byte count (1 MB = 1 MiB, as file managers count).
std::string size_text(std::uint64_t bytes);

inline constexpr std::string_view pipe_without_reader_message
    = "Nothing is reading from this named pipe, so Quillmere cannot write to it";
inline constexpr std::string_view stalled_write_message
    = "The pipe or device stopped taking data, so Quillmere stopped writing to it";
inline constexpr std::string_view dangling_link_message
    = "This is a symbolic link to a file that does not exist; Quillmere does not create files through such links";

// Replaces the file's content with `bytes`, creating the file if needed (but
// never its folder). A regular file is replaced through a fresh file in the
// same folder that is renamed over it, so a failed write (disk full) leaves
// the old content intact; the new file keeps the old one's owner, group,
// mode and extended attributes (ACLs among them). Symbolic links are
// followed and stay links; a link to a missing file is refused. Written in
// place instead: devices and pipes (refused when no one reads them), files
// with more than one hard link, someone else's file in a sticky folder,
// files whose owner or attributes a new file could not take, and files in a
// folder where no new file may be created.
Status write_file_safely(const std::string& path, std::span<const std::uint8_t> bytes);

// For writers that can only write into a file of their own (the PDF
// printer): a new private file beside the file `path` names, to be handed to
// place_written_file. Fails where a save to `path` would be refused.
Result<std::string> create_file_beside(const std::string& path);

// Puts the complete file `written` where `path` names, as write_file_safely
// would put its bytes there: renamed over an existing file that it can stand
// in for, otherwise copied. `written` is gone afterwards, whatever happens.
Status place_written_file(const std::string& written, const std::string& path);

}
