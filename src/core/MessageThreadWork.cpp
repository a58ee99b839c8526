#include "MessageThreadWork.h"

#include <mutex>
#include <vector>

#include <juce_events/juce_events.h>

#include "KxCore.h"
#include "Platform.h"

struct MessageThreadWork::Queue
{
    std::mutex lock;
    std::vector<std::function<void()>> waiting;   // under lock
    bool signalled = false;                       // under lock: the wake is signalled for waiting
    PlatformLoopWake* wake = nullptr;             // under lock; null once the queue goes

    void RunTurn()
    {
        std::vector<std::function<void()>> turn;

        {
            const std::lock_guard<std::mutex> sl (lock);

            if (wake == nullptr)
                return;

            wake->acknowledge();
            signalled = false;
            turn.swap (waiting);
        }

        // Outside the lock: work may hand more over (it waits for the next turn), or end the
        // instance and this queue with it (what is left of the turn still runs, as messages would).
        for (auto& work : turn)
            work();
    }
};

MessageThreadWork::MessageThreadWork() : queue (std::make_shared<Queue>())
{
    wake = std::make_unique<PlatformLoopWake> ([shared = queue] { shared->RunTurn(); });

    if (wake->isOpen())
        queue->wake = wake.get();
}

MessageThreadWork::~MessageThreadWork()
{
    std::vector<std::function<void()>> dropped;

    {
        const std::lock_guard<std::mutex> sl (queue->lock);
        queue->wake = nullptr;
        dropped.swap (queue->waiting);
    }

    wake.reset();
}

bool MessageThreadWork::Post (std::function<void()> work)
{
    if (work == nullptr)
        return false;

    {
        const std::lock_guard<std::mutex> sl (queue->lock);

        if (queue->wake != nullptr)
        {
            queue->waiting.push_back (std::move (work));

            // One signal for all that waits: the turn that takes it back takes the lot.
            if (! std::exchange (queue->signalled, true))
                queue->wake->signal();

            return true;
        }
    }

    return juce::MessageManager::callAsync (std::move (work));
}

bool PostToMessageThread (KxCore* core, std::function<void()> work)
{
    if (core != nullptr)
        return core->messageWork.Post (std::move (work));

    return juce::MessageManager::callAsync (std::move (work));
}
