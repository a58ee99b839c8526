#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include <juce_core/juce_core.h>

class KxHost;

/** The bound engine's lifetime, and the one rule every thread that calls the engine obeys.

    - The audio thread runs the engine under the host lock, and only while the host's loading flag
      is down.
    - Every other thread that calls the engine outside a control of its own (a host's restore or
      save from its own thread, the message thread's loads and saves, the engine's timer ticks)
      holds the engine's turn while it does. Binding, replacement and shutdown hold the turn too,
      from the moment the old engine stops being in force until the new one's Init has returned and
      its default state is taken. So a restore on a host thread waits for a binding under way, and
      a binding waits for a restore under way, the way the audio thread waits on the host lock.
    - Holding the turn, a thread calls the engine only while IsEngineReady(): bound, its Init
      returned, not shut down. Outside the turn it keeps no pointer to the engine.
    - The message thread never waits for the turn blindly: while it waits, it runs the calls the
      holder's engine asks of it (CallOnMessageThread), so a holder that waits for the message
      thread is served and lets the turn go. A holder takes no lock the message thread waits on
      without serving (the host lock only briefly, never around an engine call that may wait).
    - The host's loading flag has this object as its one owner: it is up while no engine is ready
      (none bound, a binding or shutdown under way, shut down) and while a state load is under way
      (ScopedLoad), and down otherwise. The object writes it under the host lock each time one of
      these changes; nobody else writes it.
    - What a restore leaves for later is no state load of the engine: once the engine holds the
      restored state (a host thread's restore did that before it returned), the rest of the
      restore on the message thread holds the turn alone, and blocks run the engine and its MIDI
      throughout, as they do while a user edits the panel.

    Lock order: the turn, then a control's use, then the host lock. */
class EngineLifetime
{
public:
    EngineLifetime() = default;

    /** Where the loading flag lives; the core sets it when it makes the host. Message thread. */
    void SetHost (KxHost* host) noexcept;

    /** Any thread but the audio thread: takes the turn (again, when this thread holds it). A host
        thread waits; the message thread waits while it runs the holder's calls for it. */
    void Enter();
    /** Takes the turn only when it is free or this thread's. */
    bool TryEnter();
    void Exit();
    bool IsHeldByThisThread() const;

    /** Under the turn: whether the bound engine may be called (bound, Init returned, not shut
        down, no binding or shutdown under way). */
    bool IsEngineReady() const noexcept { return ready.load (std::memory_order_acquire); }
    /** Message thread, under the turn: the binding's end (true), a binding's start or a shutdown
        (false). Writes the loading flag. */
    void SetEngineReady (bool isReady);

    /** Any thread that holds the turn, inside CallOnMessageThread: a message thread waiting for
        the turn runs this (or the message loop does; the call runs once either way). */
    void OfferToWaitingMessageThread (std::function<void()> call);

    /** Message thread, around a call that the turn's holder waits for (CallOnMessageThread): the
        holder's turn serves this thread meanwhile, so the call may load or save the engine's
        state. A binding, replacement or shutdown never runs inside such a call. */
    void BeginLoan();
    void EndLoan();

    /** Holds the turn while it lives. */
    class ScopedTurn
    {
    public:
        explicit ScopedTurn (EngineLifetime& lifetime) : owner (lifetime) { owner.Enter(); }
        ~ScopedTurn() { owner.Exit(); }

    private:
        EngineLifetime& owner;
        JUCE_DECLARE_NON_COPYABLE (ScopedTurn)
    };

    /** Holds the turn and keeps the audio thread out of the engine while it lives: once the
        constructor returns no block is inside the engine, and blocks skip it until the last
        ScopedLoad ends. Nests. With keepsAudioOut false it holds the turn alone (the rest of a
        restore whose state the engine holds already). */
    class ScopedLoad
    {
    public:
        explicit ScopedLoad (EngineLifetime& lifetime, bool keepsAudioOut = true);
        ~ScopedLoad();

    private:
        ScopedTurn turn;
        EngineLifetime& owner;
        const bool audioKeptOut;
        JUCE_DECLARE_NON_COPYABLE (ScopedLoad)
    };

private:
    void PublishLoadingFlag();
    void RunOfferedCalls (std::unique_lock<std::mutex>& guard);

    mutable std::mutex mutex;
    std::condition_variable changed;
    std::thread::id owner;                          // under mutex
    std::thread::id borrower;                       // under mutex: runs a call the owner waits for
    int depth = 0;                                  // under mutex
    std::vector<std::function<void()>> offered;     // under mutex
    std::atomic<bool> ready { false };              // written under the turn
    std::atomic<int> loads { 0 };                   // written under the turn
    std::atomic<KxHost*> host { nullptr };

    JUCE_DECLARE_NON_COPYABLE (EngineLifetime)
};
