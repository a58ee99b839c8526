/*
 * Passes one re-entrant turn between threads and derives the host's loading flag from two atomics.
 * The mutex guards the bookkeeping of owner, borrower, depth and offered calls, and is released
 * while offered calls run. Waiters are woken both when depth falls to 0 and when a call is
 * offered. SetHost, SetEngineReady and ScopedLoad change their atomic first and publish the flag
 * after it.
 */
#include "EngineLifetime.h"

#include <juce_events/juce_events.h>

#include "KxHost.h"

void EngineLifetime::SetHost (KxHost* newHost) noexcept
{
    host.store (newHost, std::memory_order_release);
    PublishLoadingFlag();
}

void EngineLifetime::Enter()
{
    const auto me = std::this_thread::get_id();
    std::unique_lock<std::mutex> guard (mutex);

    // Owner and borrower share one depth: the owner enters (1), the borrower enters during a loan
    // (2) and exits (1), and the owner's own Exit brings it to 0 and frees the turn.
    if (depth > 0 && (owner == me || borrower == me))
    {
        ++depth;
        return;
    }

    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    const bool serves = mm != nullptr && mm->isThisTheMessageThread();

    while (depth > 0)
    {
        // The holder may be waiting for this thread inside its engine call.
        if (serves && ! offered.empty())
        {
            // The lock is released while the calls run, so depth and offered have to be tested
            // again before sleeping.
            RunOfferedCalls (guard);
            continue;
        }

        changed.wait (guard);
    }

    owner = me;
    depth = 1;
}

bool EngineLifetime::TryEnter()
{
    const auto me = std::this_thread::get_id();
    const std::lock_guard<std::mutex> guard (mutex);

    if (depth > 0 && owner != me && borrower != me)
        return false;

    owner = me;
    ++depth;
    return true;
}

void EngineLifetime::Exit()
{
    {
        const std::lock_guard<std::mutex> guard (mutex);
        jassert (depth > 0 && (owner == std::this_thread::get_id() || borrower == std::this_thread::get_id()));

        if (--depth > 0)
            return;

        owner = {};
        // The holder's calls have all returned: what is left ran on the message loop already.
        offered.clear();
    }

    changed.notify_all();
}

bool EngineLifetime::IsHeldByThisThread() const
{
    const std::lock_guard<std::mutex> guard (mutex);
    return depth > 0 && (owner == std::this_thread::get_id() || borrower == std::this_thread::get_id());
}

void EngineLifetime::BeginLoan()
{
    const std::lock_guard<std::mutex> guard (mutex);
    jassert (depth > 0);
    borrower = std::this_thread::get_id();
}

void EngineLifetime::EndLoan()
{
    const std::lock_guard<std::mutex> guard (mutex);
    borrower = {};
}

void EngineLifetime::SetEngineReady (bool isReady)
{
    ready.store (isReady, std::memory_order_release);
    PublishLoadingFlag();
}

void EngineLifetime::OfferToWaitingMessageThread (std::function<void()> call)
{
    {
        const std::lock_guard<std::mutex> guard (mutex);
        offered.push_back (std::move (call));
    }

    changed.notify_all();
}

void EngineLifetime::RunOfferedCalls (std::unique_lock<std::mutex>& guard)
{
    // Taken out in one exchange, so a call offered meanwhile lands in the emptied list for the
    // next round. Running them unlocked lets a call enter the turn itself.
    auto calls = std::exchange (offered, {});
    guard.unlock();

    for (auto& call : calls)
        call();

    guard.lock();
}

void EngineLifetime::PublishLoadingFlag()
{
    auto* target = host.load (std::memory_order_acquire);

    if (target == nullptr)
        return;

    // Worked out under the host lock, so the last writer writes the state that holds now.
    const juce::ScopedLock hostLock (target->lock);
    target->isLoading = ! ready.load (std::memory_order_acquire) || loads.load (std::memory_order_acquire) > 0;
}

EngineLifetime::ScopedLoad::ScopedLoad (EngineLifetime& lifetime, bool keepsAudioOut)
    : turn (lifetime), owner (lifetime), audioKeptOut (keepsAudioOut)
{
    if (! audioKeptOut)
        return;

    owner.loads.fetch_add (1, std::memory_order_acq_rel);
    owner.PublishLoadingFlag();
}

EngineLifetime::ScopedLoad::~ScopedLoad()
{
    if (! audioKeptOut)
        return;

    // This body runs before the member turn is destroyed, so the flag is written while the turn is
    // still held. With two nested loads the count goes 2, 1, 0, and only the last step can lower
    // the flag.
    owner.loads.fetch_sub (1, std::memory_order_acq_rel);
    owner.PublishLoadingFlag();
}
