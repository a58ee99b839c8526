/*
 * A ticket lock: entering afresh draws from nextTicket, the outermost exit() advances serving, and
 * the mutex guards only this bookkeeping, not the caller's whole hold.
 */
#include "FairLock.h"

void FairLock::enter() const noexcept
{
    const auto me = std::this_thread::get_id();
    std::unique_lock<std::mutex> guard (mutex);

    if (depth > 0 && owner == me)
    {
        ++depth;
        return;
    }

    // Tickets are served in the order they were drawn; one is served per release.
    const auto ticket = nextTicket++;
    turn.wait (guard, [this, ticket] { return serving == ticket; });
    owner = me;
    depth = 1;
}

bool FairLock::tryEnter() const noexcept
{
    const auto me = std::this_thread::get_id();
    const std::lock_guard<std::mutex> guard (mutex);

    if (depth > 0)
    {
        if (owner != me)
            return false;

        ++depth;
        return true;
    }

    // Depth 0 can still mean promised: with serving 5 and nextTicket 7, ticket 5 has yet to wake.
    if (serving != nextTicket)
        return false;

    ++nextTicket;
    owner = me;
    depth = 1;
    return true;
}

void FairLock::exit() const noexcept
{
    {
        const std::lock_guard<std::mutex> guard (mutex);
        jassert (depth > 0 && owner == std::this_thread::get_id());

        if (--depth > 0)
            return;

        owner = {};
        ++serving;
    }

    // notify_one could wake just a thread whose ticket is not up, leaving the next in line asleep.
    turn.notify_all();
}
