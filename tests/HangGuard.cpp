/*
 * A watcher thread sleeps on a condition variable, woken by each counted step or by the
 * destructor, and aborts the process when neither comes within the bound.
 */
#include "HangGuard.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace TestSupport
{
// The thread starts here, so watcher must stay the last member: Watch reads the others.
HangGuard::HangGuard (std::string whatToWatch, int bound)
    : what (std::move (whatToWatch)), boundSeconds (bound), watcher ([this] { Watch(); })
{
}

HangGuard::~HangGuard()
{
    {
        const std::lock_guard<std::mutex> guard (lock);
        finished = true;
    }

    // The lock is released before the join, because Watch needs it to see finished and return.
    changed.notify_all();
    watcher.join();
}

void HangGuard::Progress()
{
    {
        const std::lock_guard<std::mutex> guard (lock);
        ++steps;
    }

    changed.notify_all();
}

void HangGuard::Watch()
{
    std::unique_lock<std::mutex> guard (lock);

    while (! finished)
    {
        const long seen = steps;

        if (! changed.wait_for (guard, std::chrono::seconds (boundSeconds), [&] { return finished || steps != seen; }))
        {
            // A test that hangs never leaves; ending here names what stood still.
            std::fprintf (stderr, "%s: no progress for %d s after %ld steps\n", what.c_str(), boundSeconds, seen);
            std::fflush (stderr);
            std::abort();
        }
    }
}
}
