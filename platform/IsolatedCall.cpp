#include "platform/IsolatedCall.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif

#include <algorithm>
#include <array>
#include <cerrno>

namespace vintrel {

namespace {

constexpr std::size_t HeaderBytes = 9;  // code, then the answer's length (64-bit, little-endian)

bool WriteAll(int fd, const std::uint8_t* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

std::uint64_t CurrentAddressSpace()
{
    const int fd = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    char buf[128] = {};
    const ssize_t n = ::read(fd, buf, sizeof buf - 1);
    ::close(fd);
    std::uint64_t pages = 0;
    for (ssize_t i = 0; i < n && buf[i] >= '0' && buf[i] <= '9'; ++i)
        pages = pages * 10 + static_cast<std::uint64_t>(buf[i] - '0');
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    return pages * static_cast<std::uint64_t>(pageSize > 0 ? pageSize : 4096);
}

[[noreturn]] void RunChild(const IsolatedWork& work, const IsolationLimits& limits, std::uint64_t inherited, int out)
{
#ifdef __linux__
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
#endif
    ::signal(SIGPIPE, SIG_DFL);
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    const auto cpuSeconds = static_cast<rlim_t>(limits.Timeout.count() / 1000 + 2);
    const rlimit cpu{cpuSeconds, cpuSeconds};
    ::setrlimit(RLIMIT_CPU, &cpu);
    if (inherited > 0) {
        const auto room = static_cast<rlim_t>(inherited + limits.ExtraMemoryBytes);
        const rlimit memory{room, room};
        ::setrlimit(RLIMIT_AS, &memory);
    }

    std::vector<std::uint8_t> answer;
    std::uint8_t code = 0;
    try {
        code = work(answer);
    } catch (...) {
        // Leaving without an answer reads as a crash.
        ::_exit(1);
    }
    std::array<std::uint8_t, HeaderBytes> header{};
    header[0] = code;
    const std::uint64_t size = answer.size();
    for (std::size_t k = 0; k < 8; ++k)
        header[1 + k] = static_cast<std::uint8_t>(size >> (8 * k));
    if (WriteAll(out, header.data(), header.size()))
        WriteAll(out, answer.data(), answer.size());
    ::_exit(0);
}

}  // namespace

IsolatedResult RunIsolated(const IsolatedWork& work, const IsolationLimits& limits)
{
    IsolatedResult result;
    const std::uint64_t inherited = CurrentAddressSpace();
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return result;
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return result;
    }
    if (pid == 0) {
        ::close(fds[0]);
        RunChild(work, limits, inherited, fds[1]);
    }
    ::close(fds[1]);

    const auto deadline = std::chrono::steady_clock::now() + limits.Timeout;
    std::vector<std::uint8_t> received;
    std::uint64_t expected = 0;
    bool haveHeader = false;
    result.Outcome = IsolatedOutcome::Crashed;
    std::array<std::uint8_t, 65536> chunk;
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            result.Outcome = IsolatedOutcome::TimedOut;
            break;
        }
        pollfd p{fds[0], POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(std::min<long long>(left.count() + 1, 60000)));
        if (ready < 0 && errno != EINTR)
            break;
        if (ready <= 0)
            continue;
        const ssize_t n = ::read(fds[0], chunk.data(), chunk.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;  // the child ended before its answer was complete
        received.insert(received.end(), chunk.begin(), chunk.begin() + n);
        if (!haveHeader && received.size() >= HeaderBytes) {
            haveHeader = true;
            for (std::size_t k = 0; k < 8; ++k)
                expected |= std::uint64_t{received[1 + k]} << (8 * k);
            if (expected > limits.MaxAnswerBytes) {
                result.Outcome = IsolatedOutcome::TooLarge;
                break;
            }
            received.reserve(static_cast<std::size_t>(HeaderBytes + expected));
        }
        if (haveHeader && received.size() >= HeaderBytes + expected) {
            if (received.size() == HeaderBytes + expected)
                result.Outcome = IsolatedOutcome::Answered;
            break;
        }
    }
    ::close(fds[0]);
    // Whatever the outcome, the child has nothing left to do for us.
    ::kill(pid, SIGKILL);
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    if (result.Outcome == IsolatedOutcome::Answered) {
        result.Code = received[0];
        result.Bytes.assign(received.begin() + HeaderBytes, received.end());
    }
    return result;
}

}  // namespace vintrel
