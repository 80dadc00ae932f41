/*
 * Keeps the cancellation hook in one atomic function pointer that any thread may install or poll.
 */
#include "engine/core/cancel.hpp"

#include <atomic>

namespace vexa {
namespace {

std::atomic<CancellationHook> HOOK{nullptr};

}  // namespace

// The release store pairs with the acquire load in poll_cancellation.
void set_cancellation_hook(CancellationHook hook) noexcept { HOOK.store(hook, std::memory_order_release); }

void poll_cancellation() {
    if (CancellationHook hook = HOOK.load(std::memory_order_acquire)) hook();
}

}  // namespace vexa
