// Whole text files: what is refused when reading, and the errors of writing.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

#include "engine/error/error.hpp"
#include "engine/translate/text_file.hpp"
#include "tests/engine/translate_fixtures.hpp"

namespace vexa {
namespace {

// The bytes C3 A9 form one two-byte UTF-8 character, and they must read back unchanged. Writing ""
// to the same path then leaves the file empty.
TEST(TextFile, ReadsRegularUtf8Files) {
    const TempDir dir;
    write_text_file("min\n x \xC3\xA9\nEnd", dir.path("a.lp"));
    EXPECT_EQ(read_text_file(dir.path("a.lp")), "min\n x \xC3\xA9\nEnd");
    write_text_file("", dir.path("a.lp"));  // truncates
    EXPECT_EQ(read_text_file(dir.path("a.lp")), "");
}

// Each refusal reports ErrorKind::Compression with the text shown. dir.path("") names the
// directory itself, mkfifo creates a named pipe that is not a regular file, and byte 0xFF never
// occurs in valid UTF-8.
TEST(TextFile, ReadRefusals) {
    const TempDir dir;
    std::ofstream(dir.path("bad.lp"), std::ios::binary) << "x \xFF";
    ASSERT_EQ(::mkfifo(dir.path("fifo").c_str(), 0600), 0);
    const struct {
        std::string path;
        const char* message;
    } cases[] = {
        {dir.path("missing.lp"), "compression failed: No such file or directory (os error 2)"},
        {dir.path(""), "compression failed: Is a directory (os error 21)"},
        {dir.path("fifo"), "compression failed: not a regular file"},
        {dir.path("bad.lp"), "compression failed: stream did not contain valid UTF-8"},
    };
    for (const auto& c : cases) {
        const VexaModelError error = error_of([&] { read_text_file(c.path); });
        EXPECT_EQ(error.kind(), ErrorKind::Compression) << c.path;
        EXPECT_EQ(error.display(), c.message) << c.path;
    }
}

}  // namespace
}  // namespace vexa
