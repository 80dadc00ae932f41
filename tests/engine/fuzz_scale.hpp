#pragma once
// How much the randomised tests (fuzz_*_test.cpp) run. 1 keeps each well
// under a second in Debug; a long hunt builds with -DVX_FUZZ_SCALE=N to run
// N times as many cases (with further seeds and rounds).

#ifndef VX_FUZZ_SCALE
#define VX_FUZZ_SCALE 1
#endif

namespace vexa {
inline constexpr int FUZZ_SCALE = VX_FUZZ_SCALE;
}  // namespace vexa
