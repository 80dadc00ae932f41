#pragma once
// The reader-writer state that guards every shared object, and the guards.
//
// Callers run with the Python interpreter lock held, so a thread must never
// wait for a lock: an access that conflicts with a holder fails at once with
// `LockConflict` instead. Readers share: any thread, including one that
// already reads, may take another read while no writer holds the state. A
// write needs the state free.
//
//   RwState        the bare state: try/lock/unlock for either side
//   Locked<T>      a T with its own RwState; read() and write() give guards
//   ReadGuard<T>   const access while a read share is held (RAII)
//   WriteGuard<T>  mutable access while the write side is held (RAII)

#include <atomic>
#include <cstdint>
#include <stdexcept>
#include <string_view>
#include <utility>

namespace vexa {

inline constexpr std::string_view READ_REFUSED = "Already mutably borrowed";
inline constexpr std::string_view WRITE_REFUSED = "Already borrowed";

// A refused access: "Already mutably borrowed" for a read that met a writer,
// "Already borrowed" for a write that met any holder. Besides VexaModelError
// this is the one exception that crosses the engine's surface; the binding
// layer raises it as RuntimeError with its text.
class LockConflict : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class RwState {
public:
    RwState() noexcept = default;
    RwState(const RwState&) = delete;
    RwState& operator=(const RwState&) = delete;

    bool try_lock_read() noexcept {
        std::uint64_t seen = state_.load(std::memory_order_relaxed);
        do {
            if (seen >= MAX_READERS) return false;  // a writer (or absurdly many readers)
        } while (!state_.compare_exchange_weak(seen, seen + 1, std::memory_order_acquire, std::memory_order_relaxed));
        return true;
    }
    bool try_lock_write() noexcept {
        std::uint64_t expected = 0;
        return state_.compare_exchange_strong(expected, WRITER, std::memory_order_acquire, std::memory_order_relaxed);
    }
    void lock_read() {
        if (!try_lock_read()) [[unlikely]]
            throw LockConflict(std::string(READ_REFUSED));
    }
    void lock_write() {
        if (!try_lock_write()) [[unlikely]]
            throw LockConflict(std::string(WRITE_REFUSED));
    }
    void unlock_read() noexcept { state_.fetch_sub(1, std::memory_order_release); }
    void unlock_write() noexcept { state_.store(0, std::memory_order_release); }

    bool is_free() const noexcept { return state_.load(std::memory_order_acquire) == 0; }
    bool is_written() const noexcept { return state_.load(std::memory_order_acquire) == WRITER; }
    std::uint64_t readers() const noexcept {
        std::uint64_t s = state_.load(std::memory_order_acquire);
        return s == WRITER ? 0 : s;
    }

private:
    static constexpr std::uint64_t WRITER = ~std::uint64_t{0};
    static constexpr std::uint64_t MAX_READERS = std::uint64_t{1} << 62;
    // 0: free; WRITER: written; otherwise the number of read shares.
    std::atomic<std::uint64_t> state_{0};
};

template <class T>
class ReadGuard {
public:
    // Takes a read share of `state`; throws LockConflict when refused.
    ReadGuard(RwState& state, const T& value) : state_(&state), value_(&value) { state.lock_read(); }
    ReadGuard(ReadGuard&& other) noexcept : state_(std::exchange(other.state_, nullptr)), value_(other.value_) {}
    ReadGuard(const ReadGuard&) = delete;
    ReadGuard& operator=(const ReadGuard&) = delete;
    ReadGuard& operator=(ReadGuard&&) = delete;
    ~ReadGuard() { unlock(); }

    const T& operator*() const noexcept { return *value_; }
    const T* operator->() const noexcept { return value_; }
    const T& get() const noexcept { return *value_; }

    // Gives the share back early; the guard must not be used afterwards.
    void unlock() noexcept {
        if (state_) std::exchange(state_, nullptr)->unlock_read();
    }

private:
    RwState* state_;
    const T* value_;
};

template <class T>
class WriteGuard {
public:
    // Takes the write side of `state`; throws LockConflict when refused.
    WriteGuard(RwState& state, T& value) : state_(&state), value_(&value) { state.lock_write(); }
    WriteGuard(WriteGuard&& other) noexcept : state_(std::exchange(other.state_, nullptr)), value_(other.value_) {}
    WriteGuard(const WriteGuard&) = delete;
    WriteGuard& operator=(const WriteGuard&) = delete;
    WriteGuard& operator=(WriteGuard&&) = delete;
    ~WriteGuard() { unlock(); }

    T& operator*() const noexcept { return *value_; }
    T* operator->() const noexcept { return value_; }
    T& get() const noexcept { return *value_; }

    void unlock() noexcept {
        if (state_) std::exchange(state_, nullptr)->unlock_write();
    }

private:
    RwState* state_;
    T* value_;
};

// A value behind its own reader-writer state. This is what a shared handle
// holds: Shared<Locked<T>>.
template <class T>
class Locked {
public:
    template <class... Args>
    explicit Locked(std::in_place_t, Args&&... args) : value_(std::forward<Args>(args)...) {}
    explicit Locked(T value) : value_(std::move(value)) {}
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;

    ReadGuard<T> read() const { return ReadGuard<T>(state_, value_); }
    WriteGuard<T> write() { return WriteGuard<T>(state_, value_); }
    // The value without a guard: only for what T keeps atomic for readers
    // that take no lock (Environment's removal mark). Anything else needs a
    // guard.
    const T& unguarded() const noexcept { return value_; }

    RwState& state() const noexcept { return state_; }

private:
    mutable RwState state_;
    T value_;
};

}  // namespace vexa
