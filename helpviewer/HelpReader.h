#pragma once

// The whole read of a help file, as the help program does it: every page,
// style sheet and picture, bounded in total bytes, object count, pixels and
// time, pictures decoded here once. Pages are bounded where they are shown
// (HtmlPageRewrite). Runs only in that program (see ChmContainer.h).

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>

#include "helpviewer/ChmSitemap.h"
#include "helpviewer/HelpBounds.h"
#include "helpviewer/HelpBundle.h"

namespace vintrel {

// The calling thread's processor time: the work a read has done.
std::chrono::nanoseconds ThreadProcessorTime();

// What the read counts its time by: the work done (bounded by MaxReadTime)
// and, as the last word on a read that never ends, the clock on the wall
// (MaxReadWallTime).
struct ReadClocks {
    std::chrono::nanoseconds (*Work)() = ThreadProcessorTime;
    std::chrono::steady_clock::time_point (*Wall)() = std::chrono::steady_clock::now;
    // Counts the parts of the file read and pictures decoded, for whoever
    // waits for the read on another thread.
    std::atomic<std::uint64_t>* Parts = nullptr;
};

HelpBundle ReadHelpFile(const std::filesystem::path& file, const HelpBounds& limits = {},
                        const ReadClocks& clocks = {});

// How a read on a thread of its own is getting on, as whoever waits for it
// sees it: the time since it began, the reading thread's processor time,
// and the time it spent ready to run but left waiting by a busy machine.
// The rest it spent waiting: for the disk, as far as it was seen doing so.
struct ReadProgress {
    std::chrono::milliseconds Elapsed{0};
    std::chrono::milliseconds Worked{0};
    std::chrono::milliseconds Queued{0};
    // Processor time since the read last finished a part of the file.
    std::chrono::milliseconds SincePart{0};
    // Time the reading thread was seen waiting for the disk (sampled): a
    // thread starved of the processor also waits for locks that other
    // starved threads hold, which is no fault of the disk.
    std::chrono::milliseconds Blocked{std::chrono::milliseconds::max()};
};

enum class ReadVerdict {
    Going,     // working, or starved by a busy machine: wait
    Runaway,   // past its work bound inside one part of the file: it never ends
    NoAnswer,  // held by the disk or network longer than a user waits
    GiveUp,    // the last word of the clock on the wall
};

ReadVerdict JudgeRead(const ReadProgress& progress, const HelpBounds& limits = {});

}  // namespace vintrel
