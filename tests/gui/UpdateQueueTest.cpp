// Widget changes asked for off the message thread wait in the update queue until its tick:
// one job per control and kind, the newest winning; a knob's engine still hears every value at
// once. Suites ending in Threads also run under ThreadSanitizer.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <iostream>
#include <memory>
#include <thread>
#include <vector>

#include "GuiTestControls.h"
#include "HangGuard.h"
#include "TestSupport.h"
#include "core/KxCore.h"
#include "core/KxpluginAudioProcessor.h"
#include "gui/ResourceManager.h"

using namespace GuiTest;

namespace
{
/** What TestControl logs for an applied operation. */
juce::String Entry (const char* what, double value) { return juce::String (what) + " " + juce::String (value); }

using Log = std::vector<juce::String>;
}

//==============================================================================
TEST (UpdateQueueThreads, HammeredValueReachesTheEngineOncePerCallAndTheWidgetOncePerTick)
{
    // A knob-like control passes each value to its engine during the call itself; the other kind
    // leaves that to the queued job, so its engine has heard nothing before the tick.
    struct Case
    {
        const char* control;
        bool knobLike;
        int engineCallsBeforeTick;   // of 100 calls
    };

    for (const auto& c : { Case { "knob", true, 100 }, Case { "button", false, 0 } })
    {
        SCOPED_TRACE (c.control);
        FakeModuleControl record;
        TestControl control (nullptr, c.knobLike);
        control.moduleControl = &record;
        std::thread::id worker;

        OnOtherThread ([&]
        {
            // Read below without a lock, so the test depends on OnOtherThread returning only once
            // the lambda has finished.
            worker = std::this_thread::get_id();

            for (int i = 0; i < 100; ++i)
                control.SetValueThreadSafe (i, true, true, false);
        });

        const auto before = record.GetValueCalls();
        ASSERT_EQ ((int) before.size(), c.engineCallsBeforeTick);

        for (int i = 0; i < (int) before.size(); ++i)
        {
            EXPECT_EQ (before[(size_t) i].value, i);
            EXPECT_EQ (before[(size_t) i].thread, worker) << "the engine hears the value on the calling thread";
        }

        EXPECT_TRUE (control.applied.empty()) << "the widget waits for the tick";

        Tick();
        // The calls carry 0 to 99, and each value job replaces the one waiting before it, so a
        // single entry with 99 remains.
        EXPECT_EQ (control.applied, (Log { Entry ("value", 99) }));
        EXPECT_EQ (control.widgetValue, 99.0);

        const auto after = record.GetValueCalls();

        if (c.knobLike)
        {
            EXPECT_EQ (after.size(), before.size()) << "the queued job must not tell the engine again";
        }
        else
        {
            // Here the job carries the notification: one call for a hundred values, with the last
            // value and on the thread that ticks.
            ASSERT_EQ (after.size(), 1u);
            EXPECT_EQ (after[0].value, 99.0);
            EXPECT_EQ (after[0].thread, std::this_thread::get_id());
        }

        Tick();
        EXPECT_EQ (control.applied.size(), 1u) << "nothing is left for a second tick";
    }
}

TEST (UpdateQueueThreads, ValuesPostedWhileTheMessageThreadTicksEndOnTheLastValue)
{
    FakeModuleControl record;
    TestControl knob (nullptr, true), other (nullptr, false);
    knob.moduleControl = &record;
    constexpr int count = 20000;
    // Atomic because the message thread polls it while the worker is still running.
    std::atomic<bool> done { false };
    int ticks = 0;

    std::thread worker ([&]
    {
        for (int i = 0; i < count; ++i)
        {
            knob.SetValueThreadSafe (i, true, true, false);
            // Must add nothing to the engine's record, which is compared below with exactly one
            // value call per pass.
            knob.SetNormalizedValueThreadSafe (i / (double) count, true, false, false);
            other.SetVisible ((i & 1) == 0);
            other.SetPosition (i % 100, 3);
        }

        done = true;
    });

    while (! done)
    {
        Tick();
        ++ticks;
    }

    worker.join();
    // The worker may have queued jobs after the loop's last tick began, so one more tick is needed
    // before the end state is checked. It is counted too, as the bound below depends on the number
    // of ticks.
    Tick();
    ++ticks;

    EXPECT_EQ (knob.widgetValue, count - 1);
    // After 3 ticks, for example, the log may hold 6 entries at most, however many thousand calls
    // were made in between.
    EXPECT_LE ((int) knob.applied.size(), 2 * ticks) << "at most one value and one normalized value per tick";
    // The last pass has i = 19999, which is odd and so hides the control, and 19999 % 100 puts it
    // at x = 99.
    EXPECT_FALSE (other.isVisible());
    EXPECT_EQ (other.getPosition(), juce::Point<int> ((count - 1) % 100, 3));

    const auto calls = record.GetValueCalls();
    // Asserted, not expected, because the loop below indexes the calls up to count.
    ASSERT_EQ ((int) calls.size(), count);

    for (int i = 0; i < count; ++i)
        ASSERT_EQ (calls[(size_t) i].value, i);
}

TEST (UpdateQueueThreads, JobsOfDifferentKindsAllSurviveInOrder)
{
    struct Step
    {
        enum Operation { value, normalized, property } operation;
        double argument;
    };

    struct Case
    {
        std::vector<Step> steps;
        Log applied;
    };

    // Each case lists the calls in order and the log that one tick must leave. Jobs of different
    // kinds keep the order of their calls, and a property job is logged under the property's path.
    const std::vector<Case> cases {
        { { { Step::value, 0.25 }, { Step::normalized, 0.5 } }, Log { Entry ("value", 0.25), Entry ("normalized", 0.5) } },
        { { { Step::normalized, 0.5 }, { Step::value, 0.25 } }, Log { Entry ("normalized", 0.5), Entry ("value", 0.25) } },
        // A newer job replaces the waiting one of its kind and takes its place at the end.
        { { { Step::value, 0.1 }, { Step::normalized, 0.5 }, { Step::value, 0.3 } }, Log { Entry ("normalized", 0.5), Entry ("value", 0.3) } },
        { { { Step::property, 1.0 }, { Step::value, 2.0 }, { Step::property, 3.0 } }, Log { Entry ("value", 2.0), Entry ("ctrl1.x", 3.0) } },
    };

    for (size_t i = 0; i < cases.size(); ++i)
    {
        SCOPED_TRACE (i);
        // A new control for each case starts with an empty log.
        TestControl control;

        OnOtherThread ([&]
        {
            for (const auto& step : cases[i].steps)
            {
                if (step.operation == Step::value)
                    control.SetValueThreadSafe (step.argument, true, false, false);
                else if (step.operation == Step::normalized)
                    control.SetNormalizedValueThreadSafe (step.argument, true, false, false);
                else
                    control.SetDoublePropertyValueThreadSafe (step.argument, "ctrl1.x", true, false);
            }
        });

        Tick();
        EXPECT_EQ (control.applied, cases[i].applied);
    }
}

TEST (UpdateQueueThreads, WidgetChangesFromAnotherThreadWaitForTheTickAndAllApply)
{
    juce::Component parent;
    parent.setBounds (0, 0, 200, 200);
    TestControl first, second, child;
    parent.addAndMakeVisible (first);
    parent.addAndMakeVisible (second);

    OnOtherThread ([&]
    {
        second.SetEnabled (false);
        second.SetVisible (false);
        second.SetPosition (7, 9);
        second.Repaint ({}, false);
        second.SetSize (11, 12);
        second.SetTransparency (0.5);
        // The control was added second and sits at index 1; order 0 moves it behind its sibling,
        // so the parent's order shows whether the job ran.
        second.SetZOrder (0);
        // True is the answer to the request only: the child has no parent until the tick.
        EXPECT_TRUE (second.AddChildControl (&child));
    });

    // Up to the tick every property still has the value it had before the calls.
    EXPECT_TRUE (second.isEnabled());
    EXPECT_TRUE (second.isVisible());
    EXPECT_EQ (second.getBounds(), juce::Rectangle<int> (0, 0, 40, 30));
    EXPECT_EQ (second.getAlpha(), 1.0f);
    EXPECT_EQ (parent.getIndexOfChildComponent (&second), 1);
    EXPECT_EQ (child.getParentComponent(), nullptr);

    Tick();

    EXPECT_FALSE (second.isEnabled());
    EXPECT_FALSE (second.isVisible());
    // Position and size are jobs of different kinds, so neither replaces the other and the bounds
    // combine (7, 9) with 11 by 12.
    EXPECT_EQ (second.getBounds(), juce::Rectangle<int> (7, 9, 11, 12));
    // The tolerance is one step of an 8-bit alpha, as 0.5 has no exact value there.
    EXPECT_NEAR (second.getAlpha(), 0.5f, 1.0f / 255.0f);
    EXPECT_EQ (parent.getIndexOfChildComponent (&second), 0);
    EXPECT_EQ (child.getParentComponent(), &second);
    EXPECT_FALSE (child.isVisible()) << "a child control is added without being shown";
}

TEST (UpdateQueueThreads, ControlDeletedBeforeTheTickIsSkipped)
{
    // Held by pointer so that it can be deleted between queueing and the tick.
    auto doomed = std::make_unique<TestControl>();
    TestControl survivor;
    juce::Component parent;
    parent.addAndMakeVisible (*doomed);

    OnOtherThread ([&]
    {
        // The casts give both entries one type, without which the list in the loop could not be
        // deduced.
        for (auto* control : { (KxComponent*) doomed.get(), (KxComponent*) &survivor })
        {
            control->SetValueThreadSafe (4.0, true, true, false);
            control->SetNormalizedValueThreadSafe (0.5, true, true, false);
            control->SetVisible (false);
            control->SetPosition (1, 2);
            control->Repaint ({ 0, 0, 5, 5 }, false);
            control->SetSkinId (juce::Uuid());
            control->SetZOrder (0);
        }
    });

    // Its jobs are still waiting at this point, so the tick has to notice that their control is
    // gone before it touches it.
    doomed.reset();
    Tick();

    // The survivor's jobs were queued after the doomed control's, so they apply only if the tick
    // goes on past the skipped ones.
    EXPECT_EQ (survivor.applied, (Log { Entry ("value", 4.0), Entry ("normalized", 0.5) }));
    EXPECT_FALSE (survivor.isVisible());
    EXPECT_EQ (survivor.getPosition(), juce::Point<int> (1, 2));
}

TEST (UpdateQueueThreads, JobQueuedWhileATickAppliesWaitsForTheNextTick)
{
    TestControl first, second;
    // Limits the callback to one post, however often the widget value is set.
    bool posted = false;

    first.onWidgetValue = [&] (double)
    {
        if (! posted)
        {
            posted = true;
            // Queued from inside the first control's Apply. The message thread waits here for the
            // other thread, so a queue that kept its lock while applying jobs would deadlock.
            OnOtherThread ([&] { second.SetValueThreadSafe (5.0, true, false, false); });
        }
    };

    OnOtherThread ([&] { first.SetValueThreadSafe (1.0, true, false, false); });

    Tick();
    EXPECT_EQ (first.applied, (Log { Entry ("value", 1.0) }));
    // The new job is left out of the running tick; otherwise jobs that queue further jobs could
    // keep one tick going without end.
    EXPECT_TRUE (second.applied.empty());

    Tick();
    EXPECT_EQ (second.applied, (Log { Entry ("value", 5.0) }));
}

TEST (UpdateQueueThreads, SkinIdFromAnotherThreadLoadsAtTheTick)
{
    ResourceManager::AddUser();
    // A default-constructed Uuid is a new random one, so the id does not collide with another
    // resource.
    const juce::Uuid skinId;
    juce::ValueTree resources ("resources");
    resources.appendChild (SkinResource (skinId, {}), nullptr);
    ResourceManager::AddModuleResources (resources);

    {
        // The inner scope ends the control's life before the reference count is read again below.
        TestControl control;
        bool queued = false;
        OnOtherThread ([&] { queued = control.SetSkinId (skinId); });

        EXPECT_TRUE (queued) << "off the message thread the answer is given before the load";
        EXPECT_FALSE (control.HasSkin());

        Tick();
        EXPECT_TRUE (control.HasSkin());
        EXPECT_EQ (control.skinImageLoads, 1);
        // One reference is the registration's own and the other the control's.
        EXPECT_EQ (ResourceManager::FindResource (skinId, false)->getReferenceCount(), 2);
    }

    EXPECT_EQ (ResourceManager::FindResource (skinId, false)->getReferenceCount(), 1) << "the control gave its use back";
    // Gives back the remaining reference before the user that kept the manager goes.
    ResourceManager::ReleaseResource (skinId);
    ResourceManager::RemoveUser();
}

//==============================================================================
TEST (UpdateQueueThreads, QueueingFromAnotherThreadAllocatesNothing)
{
    if (! TestSupport::InstallAllocationHooks())
        GTEST_SKIP() << "allocation hooks need a sanitizer build";

    // One control of each kind, so that both the path with the immediate engine call and the one
    // without it are measured.
    TestControl knob (nullptr, true), button;
    // Built before counting starts, so that making the string is not charged to the calls that
    // take it.
    const juce::String property ("ctrl1.x");
    const juce::Uuid skinId;
    TestSupport::ResetAllocationCount();

    // Several rounds, so that the jobs applied by one tick are reused by the next round.
    for (int round = 0; round < 4; ++round)
    {
        OnOtherThread ([&]
        {
            // Counting is switched on for this thread alone and only around the calls, which
            // leaves out starting the thread and the work of the tick.
            TestSupport::CountAllocationsOnThisThread (true);

            for (int i = 0; i < 50; ++i)
            {
                for (auto* control : { (KxComponent*) &knob, (KxComponent*) &button })
                {
                    control->SetValueThreadSafe (i, true, true, false);
                    control->SetNormalizedValueThreadSafe (0.5, true, true, true);
                    control->SetDoublePropertyValueThreadSafe (i, property, true, true);
                    control->SetEnabled ((i & 1) != 0);
                    control->SetVisible (true);
                    control->SetPosition (i, i);
                    control->SetSize (20, 20);
                    control->SetTransparency (0.1);
                    control->SetZOrder (-1);
                    control->Repaint ({ i, i, 2, 2 }, false);
                    control->SetSkinId (skinId);
                    control->NotifyHost();
                }
            }

            TestSupport::CountAllocationsOnThisThread (false);
        });

        Tick();
    }

    // Covers 4 rounds of 50 passes over 2 controls with 12 calls each, 4800 calls in all. The
    // first round counts too, although no applied job is there to be reused yet.
    EXPECT_EQ (TestSupport::GetAllocationCount(), 0);
}

//==============================================================================
namespace
{
/** A job without a control, as the mapping manager's whole-editor repaint is. */
struct CountingJob : TSUpdaterBase
{
    CountingJob (const void* target, int& appliedCount, bool& destroyedFlag)
        : TSUpdaterBase (nullptr), applied (appliedCount), destroyed (destroyedFlag)
    {
        // With no control to go by, this address tells the queue which jobs belong together.
        plainTarget = target;
    }

    // Clones share the flag, so it is set as soon as the job or a clone of it is destroyed.
    ~CountingJob() override { destroyed = true; }
    int GetKind() const override { return kindRepaint; }
    bool Apply() override { ++applied; return true; }
    // A clone refers to the same counter, so its applies add to the same total.
    std::unique_ptr<TSUpdaterBase> Clone() const override { return std::make_unique<CountingJob> (plainTarget, applied, destroyed); }

    // The counter and the flag belong to the test and must outlive the queued job.
    int& applied;
    bool& destroyed;
};
}

TEST (UpdateQueue, JobsWithoutAControlReplaceOnlyJobsForTheSameComponent)
{
    struct Case
    {
        const char* name;
        bool sameTarget;
        int expectedApplies;
    };

    for (const auto& c : { Case { "two repaints of one editor", true, 1 }, Case { "one repaint each of two editors", false, 2 } })
    {
        SCOPED_TRACE (c.name);
        TestControl holder;   // keeps the queue alive
        int applied = 0;
        bool firstDestroyed = false, secondDestroyed = false;
        // Only their addresses matter: two variables stand for two different editors.
        int editorA = 0, editorB = 0;

        auto* queue = ThreadSafeNorvaneComponentManager::GetInstance();
        queue->Enqueue (std::make_unique<CountingJob> (&editorA, applied, firstDestroyed));
        queue->Enqueue (std::make_unique<CountingJob> (c.sameTarget ? &editorA : &editorB, applied, secondDestroyed));

        Tick();
        EXPECT_EQ (applied, c.expectedApplies);
        // Neither the replaced job nor the applied one may be left behind.
        EXPECT_TRUE (firstDestroyed && secondDestroyed);
    }
}

TEST (UpdateQueue, TheLastControlTakesTheQueueAndItsWaitingJobsWithIt)
{
    int applied = 0;
    bool destroyed = false;
    int editor = 0;

    {
        TestControl control;
        ASSERT_NE (ThreadSafeNorvaneComponentManager::GetInstance(), nullptr);
        ThreadSafeNorvaneComponentManager::GetInstance()->Enqueue (std::make_unique<CountingJob> (&editor, applied, destroyed));
        // Adds a waiting job that belongs to the control itself, beside the one that has no
        // control.
        OnOtherThread ([&] { control.SetValueThreadSafe (3.0, true, true, false); });
    }

    // No tick has run since the jobs were queued; leaving the scope alone removed the queue.
    EXPECT_EQ (ThreadSafeNorvaneComponentManager::GetInstance(), nullptr);
    EXPECT_TRUE (destroyed);
    EXPECT_EQ (applied, 0) << "waiting jobs are dropped, not applied";
}

namespace
{
/** A job without a control that deletes one when applied. */
struct DeletingJob : TSUpdaterBase
{
    explicit DeletingJob (std::unique_ptr<TestControl>& toDelete) : TSUpdaterBase (nullptr), victim (toDelete) {}
    // A kind of its own keeps the deletion in the queue, whatever is queued after it.
    int GetKind() const override { return kindNeverReplaced; }
    // Resets the test's own pointer, so the test sees null afterwards and does not delete the
    // control twice.
    bool Apply() override { victim.reset(); return true; }
    std::unique_ptr<TSUpdaterBase> Clone() const override { return std::make_unique<DeletingJob> (victim); }

    std::unique_ptr<TestControl>& victim;
};
}

TEST (UpdateQueue, ControlsDeletedWhileATickAppliesAreSkipped)
{
    auto first = std::make_unique<TestControl>();
    auto second = std::make_unique<TestControl>();

    // Both jobs belong to one tick: applying the first deletes the control that the second is
    // meant for.
    first->onWidgetValue = [&] (double) { second.reset(); };
    OnOtherThread ([&]
    {
        first->SetValueThreadSafe (1.0, true, false, false);
        second->SetValueThreadSafe (2.0, true, false, false);
    });

    Tick();
    EXPECT_EQ (second, nullptr);
    EXPECT_EQ (first->applied, (Log { Entry ("value", 1.0) }));

    // The last control deleted inside a tick: the queue outlives the tick, then goes.
    OnOtherThread ([&] { first->SetValueThreadSafe (2.0, true, false, false); });
    // The order matters: a value for the control, then its deletion, then a job for a control that
    // no longer exists when its turn comes.
    ThreadSafeNorvaneComponentManager::GetInstance()->Enqueue (std::make_unique<DeletingJob> (first));
    OnOtherThread ([&] { first->SetVisible (true); });

    Tick();
    EXPECT_EQ (first, nullptr);
    // The queue lost its last user in the middle of the tick, and must be gone once the tick has
    // returned.
    EXPECT_EQ (ThreadSafeNorvaneComponentManager::GetInstance(), nullptr);
}

//==============================================================================
namespace
{
/** Sends what the process writes to its standard error (JUCE's assertion lines among it) to a
    file while it lives; Text() gives what was written. The text is passed on to the real
    standard error afterwards, so nothing is lost from the test's output. */
class StderrCapture
{
public:
    StderrCapture() : file (TestSupport::GetTestRoot().getNonexistentChildFile ("stderr", ".txt"))
    {
        // Sends text already buffered to the real standard error before the descriptor is
        // redirected.
        std::fflush (stderr);
        // Keeps a second descriptor for the real standard error, which is the only way back to it.
        saved = ::dup (STDERR_FILENO);
        const int fd = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2 (fd, STDERR_FILENO);
        ::close (fd);
    }

    ~StderrCapture()
    {
        // Must come first, or the text would be written into the file it was read from.
        Restore();
        const auto text = file.loadFileAsString();
        std::fputs (text.toRawUTF8(), stderr);
        file.deleteFile();
    }

    juce::String Text()
    {
        // Ends the capture: anything written after the first call goes to the real standard error
        // and is not in the text.
        Restore();
        return file.loadFileAsString();
    }

private:
    void Restore()
    {
        // Both Text() and the destructor come here, so a second call has to do nothing.
        if (saved < 0)
            return;

        // Flushed while the file is still the target, so that buffered text is not missing from
        // the capture.
        std::cerr.flush();
        std::fflush (stderr);
        ::dup2 (saved, STDERR_FILENO);
        ::close (saved);
        saved = -1;
    }

    juce::File file;
    int saved = -1;
};

/** A job without a control that counts its applies, read from any thread. */
struct AtomicCountingJob : TSUpdaterBase
{
    // The counter is atomic because the worker polls it while the message thread applies the job.
    AtomicCountingJob (const void* target, std::atomic<int>& appliedCount) : TSUpdaterBase (nullptr), applied (appliedCount)
    {
        plainTarget = target;
    }

    int GetKind() const override { return kindRepaint; }
    bool Apply() override { ++applied; return true; }
    std::unique_ptr<TSUpdaterBase> Clone() const override { return std::make_unique<AtomicCountingJob> (plainTarget, applied); }

    std::atomic<int>& applied;
};
}

// A VST3 host on Linux creates the instance before it attaches its run loop, on a thread that is
// not JUCE's message thread (the wrapper runs its own), and may delete it there too: the update
// queue's users register from that thread while the message thread ticks the queue.
TEST (UpdateQueueThreads, ProcessorsMadeAndDeletedOffTheMessageThreadUseTheQueueWithoutAssertions)
{
    struct Case
    {
        const char* name;
        bool residentOnMessageThread;   // else the worker's instances are the queue's first and last users
    };

    // Installed once for both cases and removed only after the loop, when no processor is left.
    TestSupport::InstallDemoEngine();

    for (const auto& c : { Case { "the worker's instances alone", false }, Case { "beside an instance of the message thread", true } })
    {
        SCOPED_TRACE (c.name);
        // Stays null in the first case, so the worker's processors alone create the queue and
        // delete it, three times over.
        std::unique_ptr<KxpluginAudioProcessor> resident;

        if (c.residentOnMessageThread)
            resident = TestSupport::CreateProcessor();

        // Created after the resident, so its creation is not captured; its deletion below is.
        StderrCapture capture;
        std::atomic<bool> done { false };
        std::atomic<int> applied { 0 };
        std::atomic<int> made { 0 };
        int target = 0;

        std::thread worker ([&]
        {
            for (int i = 0; i < 3; ++i)
            {
                auto processor = TestSupport::CreateProcessor();

                if (processor->GetCore() != nullptr && processor->GetCore()->module != nullptr)
                    ++made;

                // A job queued from this thread is applied by the queue's tick on the message thread.
                const int before = applied.load();

                if (auto* queue = ThreadSafeNorvaneComponentManager::GetInstance())
                    queue->Enqueue (std::make_unique<AtomicCountingJob> (&target, applied));

                // Only a queue that never ticks goes past this.
                const auto deadline = juce::Time::getMillisecondCounter() + TestSupport::HangGuard::defaultBoundSeconds * 1000u;

                // The processor has to live until its job is applied, since the last user to go
                // takes waiting jobs with it. If the deadline passes, the worker carries on and
                // the count at the end reports the failure.
                while (applied.load() == before && juce::Time::getMillisecondCounter() < deadline)
                    juce::Thread::sleep (2);

                // Deleted here, on the worker, because that is the case under test; it also
                // precedes the done flag.
                processor.reset();
            }

            done = true;
        });

        // The tick runs on this thread, so it has to pump while the worker waits. Joining at once
        // would leave each round waiting until its deadline.
        while (! done.load())
            TestSupport::PumpMessages (5);

        worker.join();
        resident.reset();

        // Read after the resident is gone, so that assertions from its deletion are included, and
        // before the checks, whose messages then reach the real standard error.
        const auto errors = capture.Text();
        EXPECT_EQ (made.load(), 3) << "the demo engine bound on the worker";
        EXPECT_EQ (applied.load(), 3) << "each instance's job reached the message thread";
        EXPECT_EQ (ThreadSafeNorvaneComponentManager::GetInstance(), nullptr) << "the last user took the queue with it";
        EXPECT_FALSE (errors.contains ("JUCE Assertion failure")) << errors;
    }

    TestSupport::RemoveDemoEngine();
}

// The registration itself, from several threads at once while the message thread ticks the
// queue: with a user that keeps the queue on the message thread, and with the workers' users
// alone, whose last one deletes the queue off the message thread.
TEST (UpdateQueueThreads, UsersComeAndGoOnOtherThreadsWhileTheQueueTicks)
{
    for (const bool resident : { true, false })
    {
        SCOPED_TRACE (resident ? "a user on the message thread" : "the workers' users alone");

        if (resident)
            ThreadSafeNorvaneComponentManager::AddUser();

        std::atomic<int> running { 2 };
        // Not compared with a number: jobs still waiting when the last user leaves are dropped, so
        // the total varies from run to run.
        std::atomic<int> applied { 0 };
        int target = 0;
        std::vector<std::thread> workers;

        for (int w = 0; w < 2; ++w)
        {
            workers.emplace_back ([&]
            {
                for (int i = 0; i < 100; ++i)
                {
                    // The queue is taken from the registration itself, and the pointer is used
                    // only until this thread's RemoveUser.
                    auto* queue = ThreadSafeNorvaneComponentManager::AddUser();
                    EXPECT_NE (queue, nullptr);

                    // The expectation above does not stop the lambda, so null has to be ruled out
                    // here.
                    if (queue != nullptr)
                        queue->Enqueue (std::make_unique<AtomicCountingJob> (&target, applied));
                    // Holds the registration for a moment, giving the message thread a chance to
                    // tick while users come and go.
                    std::this_thread::sleep_for (std::chrono::milliseconds (1));
                    ThreadSafeNorvaneComponentManager::RemoveUser();
                }

                // Comes after the worker's last RemoveUser, so at zero no registration of the
                // workers is left.
                --running;
            });
        }

        while (running.load() > 0)
            TestSupport::PumpMessages (5);

        for (auto& worker : workers)
            worker.join();

        if (resident)
        {
            // The workers' 200 pairs of registration and removal must leave the queue to its
            // remaining user.
            EXPECT_NE (ThreadSafeNorvaneComponentManager::GetInstance(), nullptr);
            ThreadSafeNorvaneComponentManager::RemoveUser();
        }

        EXPECT_EQ (ThreadSafeNorvaneComponentManager::GetInstance(), nullptr);
    }
}
