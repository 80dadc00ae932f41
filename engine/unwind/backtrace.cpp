// Backtrace capture: GCC's libbacktrace (function names with file and line)
// where the toolchain ships it, else glibc's backtrace() with symbol names.
#include <charconv>
#include <cstdint>
#include <string>

#include "engine/unwind/decimal.hpp"
#include "engine/unwind/unwinder.hpp"

#if defined(VX_HAVE_LIBBACKTRACE)
#include <backtrace.h>
#include <cxxabi.h>
#include <cstdlib>
#else
#include <execinfo.h>
#include <cstdlib>
#endif

namespace vexa::unwind {
namespace {

#if defined(VX_HAVE_LIBBACKTRACE)

// The function-local static is created on the first call only. threaded=1 lets several threads
// share the state, and a null state makes capture return an empty text.
backtrace_state* state() {
    // Created once per process; libbacktrace keeps it for the process's life.
    static backtrace_state* created = backtrace_create_state(nullptr, /*threaded=*/1, nullptr, nullptr);
    return created;
}

struct Collector {
    std::string text;
    // Numbers frames from zero, in the order libbacktrace reports them.
    int index = 0;
};

std::string demangled(const char* name) {
    if (!name) return "<unknown>";
    int status = 0;
    char* plain = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    // Falls back to the raw name when demangling fails, as it does for names that are not mangled.
    std::string result = status == 0 && plain ? plain : name;
    std::free(plain);
    return result;
}

// Returning 0 tells backtrace_full to keep walking; a negative line prints as 0.
int on_frame(void* data, std::uintptr_t, const char* file, int line, const char* function) {
    auto* collector = static_cast<Collector*>(data);
    std::string& out = collector->text;
    out += "  ";
    append_decimal(out, static_cast<std::uint64_t>(collector->index++));
    out += ": ";
    out += demangled(function);
    if (file) {
        out += "\n             at ";
        out += file;
        out += ':';
        append_decimal(out, line < 0 ? 0 : static_cast<std::uint64_t>(line));
    }
    out += '\n';
    return 0;
}

// Errors during the walk are dropped; the text holds whatever frames were collected.
void on_error(void*, const char*, int) {}

#endif

}  // namespace

std::string capture_backtrace() {
#if defined(VX_HAVE_LIBBACKTRACE)
    Collector collector;
    // A skip of 1 leaves out the frame of capture_backtrace itself.
    if (backtrace_state* s = state()) backtrace_full(s, /*skip=*/1, on_frame, on_error, &collector);
    return collector.text;
#else
    void* frames[64];
    int count = ::backtrace(frames, 64);
    std::string out;
    char** symbols = ::backtrace_symbols(frames, count);
    // Starting at 1 drops this function's own frame, while numbering still starts at 0; at most 64
    // frames are taken.
    for (int i = 1; i < count; ++i) {
        out += "  ";
        append_decimal(out, static_cast<std::uint64_t>(i - 1));
        out += ": ";
        // When backtrace_symbols returns null, every frame prints as <unknown>.
        out += symbols ? symbols[i] : "<unknown>";
        out += '\n';
    }
    std::free(symbols);
    return out;
#endif
}

}  // namespace vexa::unwind
