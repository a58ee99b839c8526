#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include <juce_core/juce_core.h>

/** A recursive lock that lets waiting threads in in the order they came. A plain mutex hands
    itself back to a thread that unlocks and at once locks again, so a reader looping without
    pause can keep another thread out for good; here each release passes the lock to the thread
    that has waited longest. For locks many threads take briefly and often; not for the audio
    thread (entering may wait). Any thread. */
class FairLock
{
public:
    using ScopedLockType = juce::GenericScopedLock<FairLock>;

    FairLock() = default;

    void enter() const noexcept;
    /** Takes the lock only when it is free or already this thread's, and nobody waits for it. */
    bool tryEnter() const noexcept;
    void exit() const noexcept;

private:
    mutable std::mutex mutex;
    mutable std::condition_variable turn;
    mutable std::uint64_t nextTicket = 0, serving = 0;   // under mutex
    mutable std::thread::id owner;
    mutable int depth = 0;

    JUCE_DECLARE_NON_COPYABLE (FairLock)
};
