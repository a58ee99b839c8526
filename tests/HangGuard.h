#pragma once

// Ends the process when watched work stops going forward. Tests of threads count the steps their
// threads make instead of timing them: a slow or busy machine only takes longer, while a step
// that never ends (a deadlock, a starved thread, a loop that never lets go) would hang the run.
// The bound is for such a hang alone, far past what one step takes on a loaded machine under a
// sanitizer.

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace TestSupport
{
class HangGuard
{
public:
    /** Starts watching; what names the work in the line written before the process ends. */
    explicit HangGuard (std::string what, int boundSeconds = defaultBoundSeconds);
    /** Stops watching. */
    ~HangGuard();

    /** A step of the work is done: the wait for the next one starts over. Any thread. */
    void Progress();

    /** One step may take this long before it counts as hung. */
    static constexpr int defaultBoundSeconds = 120;

private:
    void Watch();

    const std::string what;
    const int boundSeconds;
    std::mutex lock;
    std::condition_variable changed;
    long steps = 0;   // under the lock, as is finished
    bool finished = false;
    std::thread watcher;

    HangGuard (const HangGuard&) = delete;
    HangGuard& operator= (const HangGuard&) = delete;
};
}
