#pragma once

#include "core/Result.h"

#include <cstdint>
#include <span>
#include <string>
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

// Only regular files are read: a pipe would block the program until someone
// writes to it, and a device such as /dev/zero never ends.
inline constexpr std::uint64_t no_size_limit = UINT64_MAX;

// The whole file as text: decoded as UTF-8 with replacement characters, the
// leading run of byte order marks removed. Never fails on content; a file
// larger than max_bytes is refused with a message naming both sizes.
Result<std::string> read_text_file(const std::string& path, std::uint64_t max_bytes = no_size_limit);

// The whole file as bytes.
Result<std::vector<std::uint8_t>> read_binary_file(const std::string& path, std::uint64_t max_bytes = no_size_limit);

// "12.3 MB"-style text for a byte count (1 MB = 1 MiB, as file managers count).
std::string size_text(std::uint64_t bytes);

// Replaces the file's content with `bytes`, creating the file if needed (but
// never its folder). A regular file is replaced through a fresh file in the
// same folder that is renamed over it, so a failed write (disk full) leaves
// the old content intact; the new file keeps the old one's mode. Symbolic
// links are followed and stay links. Written in place instead: devices and
// FIFOs, files with more than one hard link, and files in a folder where no
// new file may be created.
Status write_file_safely(const std::string& path, std::span<const std::uint8_t> bytes);

}
