#pragma once

// A crash signal sent by someone else (`kill -SEGV`) is no fault of the help
// file: the help program then ends as a program ended from outside does, so
// that Vintrel does not call the file damaged or the page too large for it.
// A real fault, or the program's own abort, still ends it by that signal.

#include <signal.h>
#include <sys/types.h>

namespace vintrel {

// Whether the signal was sent by another process rather than raised by a
// fault of this one (or by this one itself, as abort() does).
bool SentFromOutside(const siginfo_t& info, pid_t self);

// The help program's exit status for a crash signal sent from outside: the
// one Qt ends with when the display is taken away from it.
constexpr int EndedFromOutsideExit = 1;

void EndQuietlyOnCrashSignalsFromOutside();

}  // namespace vintrel
