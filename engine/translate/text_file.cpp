#include "engine/translate/text_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "engine/error/error.hpp"
#include "engine/error/utf8.hpp"

namespace vexa {
namespace {

std::error_code last_error() { return {errno, std::system_category()}; }

[[noreturn]] void fail_translation(std::error_code code) {
    throw VexaModelError(ErrorKind::Translation, VexaModelError::from_io_error(code).message());
}

// Closes on every path out; a failed close is reported unless an error is
// already on its way.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }
    // Closes now; the error of close, if any.
    std::error_code close() {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0 ? std::error_code() : last_error();
    }

private:
    int fd_;
};

}  // namespace

void write_text_file(std::string_view text, const std::string& path) {
    Descriptor file(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (file.get() < 0) fail_translation(last_error());
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t n = ::write(file.get(), text.data() + written, text.size() - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            fail_translation(last_error());
        }
        if (n == 0) throw VexaModelError(ErrorKind::Translation, "failed to write whole buffer");
        written += static_cast<std::size_t>(n);
    }
    if (const std::error_code closed = file.close()) fail_translation(closed);
}

std::string read_text_file(const std::string& path) {
    // Non-blocking, so that opening a FIFO without a writer does not wait;
    // only regular files are read.
    Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (file.get() < 0) throw VexaModelError::from_io_error(last_error());
    struct stat info{};
    if (::fstat(file.get(), &info) != 0) throw VexaModelError::from_io_error(last_error());
    if (S_ISDIR(info.st_mode)) throw VexaModelError::from_io_error(std::error_code(EISDIR, std::system_category()));
    if (!S_ISREG(info.st_mode)) throw VexaModelError::from_io_error(std::string("not a regular file"));
    // Read straight into the text, with room for the size the file has now
    // (256 MiB at most to begin with) and one byte more, for the read that
    // finds the end; a file that grows meanwhile makes the room grow.
    constexpr off_t FIRST_ROOM_MAX = off_t{1} << 28;
    std::string text(static_cast<std::size_t>(std::clamp<off_t>(info.st_size, 0, FIRST_ROOM_MAX)) + 1, '\0');
    std::size_t size = 0;
    for (;;) {
        if (size == text.size()) text.resize(2 * text.size());
        const ssize_t n = ::read(file.get(), text.data() + size, text.size() - size);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw VexaModelError::from_io_error(last_error());
        }
        if (n == 0) break;
        size += static_cast<std::size_t>(n);
    }
    text.resize(size);
    if (!utf8::valid(text)) throw VexaModelError::from_io_error(std::string("stream did not contain valid UTF-8"));
    return text;
}

}  // namespace vexa
