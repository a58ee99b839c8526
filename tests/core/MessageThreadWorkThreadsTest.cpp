// The queue other threads hand the message thread's work to: in order, on the message thread,
// and never so that the message loop stops turning.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "TestSupport.h"
#include "core/MessageThreadWork.h"

namespace
{
struct CountingTimer : juce::Timer
{
    std::atomic<int> ticks { 0 };
    void timerCallback() override { ++ticks; }
};
}

TEST (MessageThreadWorkThreads, WorkFromAnotherThreadRunsOnTheMessageThreadInTheOrderItCame)
{
    MessageThreadWork work;
    std::vector<int> ran;   // message thread
    std::atomic<bool> offThread { false };
    constexpr int count = 2000;

    std::thread poster ([&]
    {
        for (int i = 0; i < count; ++i)
            EXPECT_TRUE (work.Post ([&, i]
            {
                if (! juce::MessageManager::existsAndIsCurrentThread())
                    offThread = true;

                ran.push_back (i);
            }));
    });
    poster.join();

    ASSERT_TRUE (TestSupport::PumpMessagesUntil ([&] { return (int) ran.size() == count; }));
    EXPECT_FALSE (offThread.load());

    for (int i = 0; i < count; ++i)
        ASSERT_EQ (ran[(size_t) i], i);
}

// Work that hands more over each time it runs never lets the queue run dry: only a queue that
// runs, per turn of the loop, what had come before the turn lets anything else in.
TEST (MessageThreadWorkThreads, WorkHandedOverWhileTheQueueRunsWaitsForTheLoopsNextTurn)
{
    MessageThreadWork work;
    std::atomic<bool> messageRan { false };
    CountingTimer timer;
    int turns = 0;
    constexpr int enough = 100000;   // a queue that ran dry only inside one turn would get here

    std::function<void()> again = [&]
    {
        if (++turns < enough && (! messageRan || timer.ticks == 0))
            work.Post (again);
    };

    work.Post (again);
    juce::MessageManager::callAsync ([&] { messageRan = true; });
    timer.startTimer (1);

    EXPECT_TRUE (TestSupport::PumpMessagesUntil ([&] { return messageRan && timer.ticks > 0; }));
    timer.stopTimer();
    EXPECT_LT (turns, enough);
}

TEST (MessageThreadWorkThreads, AQueueMadeAndEndedOffTheMessageThreadServesAndWhatWaitsAtItsEndIsDropped)
{
    std::unique_ptr<MessageThreadWork> work;
    std::thread maker ([&] { work = std::make_unique<MessageThreadWork>(); });
    maker.join();

    std::atomic<bool> served { false };
    ASSERT_TRUE (work->Post ([&] { served = true; }));
    ASSERT_TRUE (TestSupport::PumpMessagesUntil ([&] { return served.load(); }));

    // Posted, and the queue ends before the message loop runs again.
    auto dropped = std::make_shared<std::atomic<bool>> (false);
    work->Post ([dropped] { *dropped = true; });
    std::thread ender ([&] { work.reset(); });
    ender.join();

    std::atomic<bool> after { false };
    juce::MessageManager::callAsync ([&] { after = true; });
    ASSERT_TRUE (TestSupport::PumpMessagesUntil ([&] { return after.load(); }));
    EXPECT_FALSE (dropped->load());
}
