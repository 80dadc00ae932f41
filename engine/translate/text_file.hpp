#pragma once
// Whole text files for the translators: a finished text written in one go,
// and a named file read whole.

#include <string>
#include <string_view>

namespace vexa {

// Creates or truncates `path` (mode 0666 under the process's umask) and
// writes all of `text`, retrying short writes. Any failure, closing
// included, is a Translation error with the system's description.
void write_text_file(std::string_view text, const std::string& path);

// The whole content of the regular file `path`, which must be UTF-8. Fails
// with a Compression error: the system's description when it cannot be
// opened or read (a directory included), "not a regular file" for other
// entries (FIFOs, devices), "stream did not contain valid UTF-8".
std::string read_text_file(const std::string& path);

}  // namespace vexa
