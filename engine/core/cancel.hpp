#pragma once
// Cancellation of long engine loops.
//
// The engine does not know who runs it. A host that wants long operations to
// be interruptible installs a hook (the Python layer checks for pending
// signals, so Ctrl-C raises KeyboardInterrupt); long loops poll it between
// steps. The hook ends the operation by throwing; every polling operation
// leaves its operands as they were when it ends that way.

#include <cstdint>

namespace vexa {

using CancellationHook = void (*)();

// Installs the hook (null: none). Polls run on every thread.
void set_cancellation_hook(CancellationHook hook) noexcept;

// Calls the hook, if any.
void poll_cancellation();

// Polls once every `every` steps of a loop whose steps are cheap.
class CancellationPoll {
public:
    explicit CancellationPoll(std::uint32_t every = 4096) noexcept : every_(every) {}
    void step() {
        if (++count_ >= every_) [[unlikely]] {
            count_ = 0;
            poll_cancellation();
        }
    }

private:
    std::uint32_t every_;
    std::uint32_t count_ = 0;
};

}  // namespace vexa
