#pragma once

// Runs a piece of work in a short-lived child process, so that a crash,
// an endless loop or a runaway allocation in it (say, in a library reading
// a hostile file) costs only the child. The child is a fork of the caller:
// the work may read the caller's data but must keep to the heap, plain
// system calls and libraries that take no locks of their own.

#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

namespace vintrel {

enum class IsolatedOutcome {
    Answered,   // the work finished; Code and Bytes are its answer
    Crashed,    // the child died or broke off before answering
    TimedOut,   // no answer before the deadline; the child was killed
    TooLarge,   // the answer was bigger than allowed; the child was killed
    CannotRun,  // no child could be started
};

struct IsolatedResult {
    IsolatedOutcome Outcome = IsolatedOutcome::CannotRun;
    std::uint8_t Code = 0;
    std::vector<std::uint8_t> Bytes;
};

struct IsolationLimits {
    std::uint64_t MaxAnswerBytes = std::uint64_t{16} << 20;
    std::chrono::milliseconds Timeout{5000};
    // Address space the child may add to what it inherits.
    std::uint64_t ExtraMemoryBytes = std::uint64_t{512} << 20;
};

using IsolatedWork = std::function<std::uint8_t(std::vector<std::uint8_t>& answer)>;

IsolatedResult RunIsolated(const IsolatedWork& work, const IsolationLimits& limits);

}  // namespace vintrel
