#pragma once

#include <functional>

namespace vintrel {

// Runs `run` if the process ends through exit() while this object lives, on
// the thread that made it. Qt's X11 plugin ends the program that way when
// its connection to the display breaks (the X server ended or crashed, or
// the program was killed off the display): no event loop ending, no signal,
// so this is the last moment to act. Objects on main()'s stack are still
// alive then; once this object is destroyed (a normal end), nothing runs.
// One at a time.
class RunAtExit {
public:
    explicit RunAtExit(std::function<void()> run);
    ~RunAtExit();
    RunAtExit(const RunAtExit&) = delete;
    RunAtExit& operator=(const RunAtExit&) = delete;
};

}  // namespace vintrel
