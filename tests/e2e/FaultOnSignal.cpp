// Preloaded into a program, makes it fault at SIGUSR2: a crash of its own,
// as a damaged file could cause, where a crash signal sent from outside is
// an end from outside.
#include <csignal>

namespace {

void Fault(int)
{
    *static_cast<volatile int*>(nullptr) = 0;
}

const bool installed = [] {
    struct sigaction fault {};
    fault.sa_handler = Fault;
    sigemptyset(&fault.sa_mask);
    return sigaction(SIGUSR2, &fault, nullptr) == 0;
}();

}  // namespace
