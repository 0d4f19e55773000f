#pragma once

#include "core/Result.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace quillmere {

// Every path is used exactly as given; a relative one is relative to the
// working directory. Failures carry the text "{message} (os error {code})".

// The whole file as text: decoded as UTF-8 with replacement characters, the
// leading run of byte order marks removed. Never fails on content.
Result<std::string> read_text_file(const std::string& path);

// The whole file as bytes.
Result<std::vector<std::uint8_t>> read_binary_file(const std::string& path);

// Replaces the file's content with `bytes`, creating the file if needed (but
// never its folder). A regular file is replaced through a fresh file in the
// same folder that is renamed over it, so a failed write (disk full) leaves
// the old content intact; the new file keeps the old one's mode. Symbolic
// links are followed and stay links. Written in place instead: devices and
// FIFOs, files with more than one hard link, and files in a folder where no
// new file may be created.
Status write_file_safely(const std::string& path, std::span<const std::uint8_t> bytes);

}
