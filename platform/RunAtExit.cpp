#include "platform/RunAtExit.h"

#include <QtGlobal>
#include <cstdlib>
#include <thread>
#include <utility>

namespace vintrel {

namespace {

std::function<void()> pending;
std::thread::id owner;
bool registered = false;

extern "C" void RunPending()
{
    // exit() called on another thread would race the windows' own thread.
    if (!pending || std::this_thread::get_id() != owner) return;
    const std::function<void()> run = std::exchange(pending, nullptr);
    run();
}

}  // namespace

RunAtExit::RunAtExit(std::function<void()> run)
{
    if (pending) qWarning("Vintrel: a second exit action replaces the first");
    pending = std::move(run);
    owner = std::this_thread::get_id();
    if (!registered) registered = std::atexit(RunPending) == 0;
}

RunAtExit::~RunAtExit()
{
    pending = nullptr;
}

}  // namespace vintrel
