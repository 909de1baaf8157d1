#include "helpviewer/CrashSignals.h"

#include <initializer_list>
#include <unistd.h>

namespace vintrel {

namespace {

void OnCrashSignal(int signal, siginfo_t* info, void*)
{
    if (info && SentFromOutside(*info, ::getpid())) ::_exit(EndedFromOutsideExit);
    // A fault: the signal again, as if never caught. Raised while blocked in
    // here, it ends the program as this handler returns (a fault returned to
    // faults again).
    struct sigaction plain {};
    plain.sa_handler = SIG_DFL;
    ::sigemptyset(&plain.sa_mask);
    ::sigaction(signal, &plain, nullptr);
    ::raise(signal);
}

}  // namespace

bool SentFromOutside(const siginfo_t& info, pid_t self)
{
    // kill() and sigqueue() from anyone, or tgkill() from another process;
    // the kernel's own codes (a fault) are above zero.
    return info.si_code == SI_USER || info.si_code == SI_QUEUE || (info.si_code == SI_TKILL && info.si_pid != self);
}

void EndQuietlyOnCrashSignalsFromOutside()
{
    struct sigaction crash {};
    crash.sa_sigaction = OnCrashSignal;
    crash.sa_flags = SA_SIGINFO;
    ::sigemptyset(&crash.sa_mask);
    // Those that end a program as a crash would (with a core file, where
    // there may be one); the mug takes SIGQUIT as an end from outside.
    for (const int signal : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP, SIGSYS, SIGXCPU, SIGXFSZ})
        ::sigaction(signal, &crash, nullptr);
}

}  // namespace vintrel
