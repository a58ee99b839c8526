// A control deleted on the message thread while an engine thread holds a use of it and asks the
// message thread to run a function: neither waits for the other for good.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "HangGuard.h"
#include "TestSupport.h"
#include "controls/ControlFixture.h"

using namespace ControlTest;

namespace
{
using ControlRetireThreads = ControlFixture;

void* Answer (void* data)
{
    ++*static_cast<std::atomic<int>*> (data);
    return data;
}

enum class Order
{
    noDeletion,           // the call is answered
    deletionFirst,        // the deletion waits for the use, then the engine thread calls
    callFirst             // the engine thread waits for its call, then the deletion starts
};
}

TEST_F (ControlRetireThreads, AnEngineThreadHoldingAControlAndCallingTheMessageThreadNeverDeadlocksItsDeletion)
{
    for (const auto order : { Order::noDeletion, Order::deletionFirst, Order::callFirst })
    {
        SCOPED_TRACE ((int) order);
        const TestSupport::HangGuard watch ("the deletion and the engine thread's call");
        const int id = Host().CreateKnob (&Record ("knob"), 0.0, 1.0, 0.5);
        auto* knob = Panel().FindControlById (id).get();
        ASSERT_NE (knob, nullptr);

        std::atomic<bool> holding { false }, calling { false }, returned { false };
        std::atomic<int> ran { 0 };
        void* result = nullptr;

        std::thread engine ([&]
        {
            auto use = Panel().UseControlById (id);
            holding = true;

            if (order == Order::deletionFirst)
                while (Panel().UseControlById (id))   // gone from the table: the deletion waits
                    std::this_thread::yield();

            calling = true;
            result = Host().CallOnMessageThread (Answer, &ran);
            use.Release();
            returned = true;
        });

        while (! holding.load())
            std::this_thread::yield();

        if (order == Order::callFirst)
        {
            while (! calling.load())
                std::this_thread::yield();

            // The call is posted and waits; the message thread is busy deleting.
            std::this_thread::sleep_for (std::chrono::milliseconds (50));
        }

        if (order == Order::noDeletion)
        {
            EXPECT_TRUE (TestSupport::PumpMessagesUntil ([&] { return returned.load(); }));
            engine.join();
            EXPECT_EQ (result, &ran);
            EXPECT_EQ (ran.load(), 1);
            KxComponent::Destroy (knob);
            continue;
        }

        KxComponent::Destroy (knob);
        EXPECT_EQ (Panel().FindControlById (id).get(), nullptr);
        EXPECT_TRUE (TestSupport::PumpMessagesUntil ([&] { return returned.load(); }));
        engine.join();

        // Refused: the function never runs, late or not.
        TestSupport::PumpMessages (20);
        EXPECT_EQ (result, nullptr);
        EXPECT_EQ (ran.load(), 0);
    }
}
