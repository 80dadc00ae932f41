#pragma once
// A limit on the time of a loop: a test checks it every so many steps, so
// that work that grows with what came before fails within seconds instead of
// running for minutes. Each loop under one takes well under a second in a
// release build and a few under the sanitizers.

#include <chrono>

namespace vexa {

class TimeLimit {
public:
    explicit TimeLimit(std::chrono::seconds limit) : end_(std::chrono::steady_clock::now() + limit) {}
    bool passed() const { return std::chrono::steady_clock::now() >= end_; }

private:
    std::chrono::steady_clock::time_point end_;
};

}  // namespace vexa
