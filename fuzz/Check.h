#pragma once
// A property a fuzz target asserts: when it does not hold, the target says
// which and aborts, and libFuzzer keeps the input.

#include <cstdio>
#include <cstdlib>

#define FUZZ_CHECK(condition) ((condition) ? void(0) : fuzzing::checkFailed(#condition, __FILE__, __LINE__))

namespace fuzzing {

[[noreturn]] inline void checkFailed(const char* condition, const char* file, int line)
{
    std::fprintf(stderr, "%s:%d: check failed: %s\n", file, line, condition);
    std::abort();
}

}  // namespace fuzzing
