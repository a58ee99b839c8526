// Notes queued on a keyboard from engine threads, applied on the message thread (run under
// ThreadSanitizer).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <thread>

#include "HangGuard.h"
#include "TestSupport.h"
#include "controls/ControlFixture.h"
#include "core/KxCore.h"
#include "midi/KxKeyboard.h"
#include "midi/PendingKeyboardNotes.h"

using namespace ControlTest;

namespace
{
class KxKeyboardThreads : public ControlFixture
{
protected:
    KxKeyboardThreads() { core.module = &engine; }

    ~KxKeyboardThreads() override
    {
        for (auto* control : Panel().CopyControlTable())
            KxComponent::Destroy (control);

        core.module = nullptr;
    }

    KxKeyboard& Make()
    {
        id = Host().CreateKeyboard (&Record ("keys"), 0);
        return *Find<KxKeyboard> (id);
    }

    /** The engine's notifications of one opcode. */
    std::vector<RecordingEngine::Call> Calls (int opcode) const
    {
        std::vector<RecordingEngine::Call> found;

        for (const auto& call : engine.journal.Of ("Dispatch"))
            if ((int) call.numbers[0] == opcode)
                found.push_back (call);

        return found;
    }

    /** An engine that takes its time over every note shown. */
    struct Engine : RecordingEngine::RecordingModule
    {
        int Dispatch (KxModuleControl* control, int opcode, double v, int a, int b, int c, const void* p) override
        {
            if (opcode == KxModuleOpcode::KeyboardShowNoteOn && showNoteMs > 0)
                std::this_thread::sleep_for (std::chrono::milliseconds (showNoteMs));

            const auto result = RecordingModule::Dispatch (control, opcode, v, a, b, c, p);

            if (opcode == KxModuleOpcode::KeyboardShowNoteOn && onShowNote != nullptr)
                onShowNote();

            return result;
        }

        int showNoteMs = 0;
        std::function<void()> onShowNote;   // message thread, after the note is recorded
    };

    Engine engine;
    int id = 0;
};
}

TEST_F (KxKeyboardThreads, AllNotesOffFromAWorkerThreadIsAppliedOnTheMessageThread)
{
    auto& control = Make();
    Host().KeyboardNoteOn (id, 1, 60, 1.0f);
    Host().KeyboardNoteOn (id, 3, 64, 1.0f);
    control.ApplyQueuedNotes();
    ASSERT_TRUE (Host().IsKeyboardNoteOn (id, 3, 64));

    std::thread worker ([this] { Host().KeyboardAllNotesOff (id, 0); });
    worker.join();

    // Nothing changed on the worker: the release waits for the message thread.
    EXPECT_TRUE (Host().IsKeyboardNoteOn (id, 1, 60));
    EXPECT_TRUE (Calls (KxModuleOpcode::KeyboardNoteOff).empty());

    ASSERT_TRUE (TestSupport::PumpMessagesUntil ([&] { return ! Host().IsKeyboardNoteOn (id, 1, 60); }));
    EXPECT_FALSE (Host().IsKeyboardNoteOn (id, 3, 64));

    const auto offs = Calls (KxModuleOpcode::KeyboardNoteOff);
    ASSERT_EQ (offs.size(), 2u);

    for (const auto& call : offs)
        EXPECT_EQ (call.thread, std::this_thread::get_id());
}

// A release on the message thread while notes still wait (in the ring, in the message thread's
// list, or left by a tick's share): none of them is shown or heard after it.
TEST_F (KxKeyboardThreads, AReleaseOnTheMessageThreadIsFollowedByNoNoteQueuedBeforeIt)
{
    struct Case
    {
        const char* name;
        bool fromEngineThread;   // else queued on the message thread
        bool byValue;            // SetNormalizedValue in place of an all-notes-off
    };

    const Case cases[] = {
        { "engine thread's notes, all notes off", true, false },
        { "engine thread's notes, a value", true, true },
        { "message thread's notes, all notes off", false, false },
        { "message thread's notes, a value", false, true },
    };

    auto& control = Make();
    engine.showNoteMs = 1;
    constexpr int notes = 300, marker = 100;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto queue = [this] { for (int n = 0; n < notes; ++n) Host().KeyboardNoteOn (id, 1, 36 + n % 60, 1.0f); };

        if (c.fromEngineThread)
        {
            std::thread engineThread (queue);
            engineThread.join();
            // Once a tick has shown its share, the rest waits.
            ASSERT_TRUE (TestSupport::PumpMessagesUntil ([&] { return ! Calls (KxModuleOpcode::KeyboardShowNoteOn).empty(); }));
        }
        else
        {
            queue();
        }

        if (c.byValue)
            control.SetNormalizedValue (0.5, true, true, false);   // plays note 63
        else
            Host().KeyboardAllNotesOff (id, 0);

        const auto heard = engine.journal.Of ("Dispatch").size();

        // A note queued after the release, and shown: everything queued before had its turn.
        Host().KeyboardNoteOn (id, 2, marker, 1.0f);
        ASSERT_TRUE (TestSupport::PumpMessagesUntil ([&] { return control.GetState().isNoteOn (2, marker); }));

        juce::StringArray after;
        const auto calls = engine.journal.Of ("Dispatch");

        for (auto i = heard; i < calls.size(); ++i)
            if ((int) calls[i].numbers[0] >= KxModuleOpcode::KeyboardNoteOn && (int) calls[i].numbers[0] <= KxModuleOpcode::KeyboardShowNoteOff)
                after.add (juce::String ((int) calls[i].numbers[0]) + " " + juce::String ((int) calls[i].numbers[2]));

        const auto shown = [] (int note) { return juce::String ((int) KxModuleOpcode::KeyboardShowNoteOn) + " " + juce::String (note); };
        EXPECT_EQ (after, c.byValue ? juce::StringArray (shown (63), shown (marker)) : juce::StringArray (shown (marker)));

        for (int note = 0; note < 128; ++note)
            EXPECT_EQ (control.GetState().isNoteOn (1, note), c.byValue && note == 63) << "note " << note;

        control.GetState().allNotesOff (0);
        engine.journal.Clear();
    }
}

TEST_F (KxKeyboardThreads, AValueFromAnotherThreadReleasesAndPlaysOnTheMessageThread)
{
    auto& control = Make();
    Host().KeyboardNoteOn (id, 2, 50, 1.0f);
    control.ApplyQueuedNotes();

    std::thread worker ([&control] { control.SetNormalizedValue (0.5, true, true, false); });
    worker.join();
    EXPECT_TRUE (control.GetState().isNoteOn (2, 50));

    ASSERT_TRUE (TestSupport::PumpMessagesUntil ([&] { return control.GetState().isNoteOn (1, 63); }));
    EXPECT_FALSE (control.GetState().isNoteOn (2, 50));
}

TEST_F (KxKeyboardThreads, NotesFromAnAudioThreadAllArriveWhileTheMessageThreadApplies)
{
    auto& control = Make();
    std::atomic<bool> done { false };
    constexpr int blocks = 100;   // 2,200 notes: within one queue even if nothing is applied meanwhile

    std::thread audio ([&]
    {
        juce::MidiBuffer buffer;
        buffer.ensureSize (2048);

        for (int block = 0; block < blocks; ++block)
        {
            buffer.clear();

            for (int i = 0; i < 10; ++i)
            {
                buffer.addEvent (juce::MidiMessage (0x90, 40 + i, 100), i);
                buffer.addEvent (juce::MidiMessage (0x80, 40 + i, 0), i);
            }

            Host().SendMidiToKeyboard (id, &buffer);
            Host().KeyboardNoteOn (id, 5, 90, 1.0f);
            Host().KeyboardNoteOff (id, 5, 90, 0.0f);
        }

        done = true;
    });

    TestSupport::PumpMessagesUntil ([&] { return done.load(); });
    audio.join();
    control.ApplyQueuedNotes();

    EXPECT_EQ (Calls (KxModuleOpcode::KeyboardShowNoteOn).size(), (size_t) blocks * 11);
    EXPECT_EQ (Calls (KxModuleOpcode::KeyboardShowNoteOff).size(), (size_t) blocks * 11);
    EXPECT_EQ (control.GetDroppedNoteCount(), 0);

    for (int note = 0; note < 128; ++note)
        for (int channel = 1; channel <= 16; ++channel)
            ASSERT_FALSE (control.GetState().isNoteOn (channel, note)) << channel << ":" << note;
}

TEST_F (KxKeyboardThreads, AKeyboardDeletedWhileAnEngineThreadQueuesIsNeverReachedAfterwards)
{
    Make();
    std::atomic<bool> stop { false };
    std::atomic<int> sent { 0 };
    const int target = id;

    std::thread engineThread ([&]
    {
        while (! stop.load())
        {
            Host().KeyboardNoteOn (target, 1, 60, 1.0f);
            Host().KeyboardNoteOff (target, 1, 60, 0.0f);
            ++sent;
        }
    });

    TestSupport::PumpMessagesUntil ([&] { return sent.load() > 100; });
    Host().DeleteControl (target);
    TestSupport::PumpMessages (20);
    stop = true;
    engineThread.join();

    EXPECT_EQ (Find<KxKeyboard> (target), nullptr);
}

// An engine thread that never stops queueing refills the queue faster than the message thread
// applies it: a pass takes what was there when it began and returns.
TEST_F (KxKeyboardThreads, APassEndsWhileAnEngineThreadKeepsQueueing)
{
    auto& control = Make();
    std::atomic<bool> stop { false }, gaveUp { false };
    std::atomic<int> sent { 0 };

    std::thread engineThread ([&]
    {
        // A bound so that a pass that never ends fails here instead of hanging the run; only such
        // a pass goes past it.
        const auto limit = juce::Time::getMillisecondCounter() + TestSupport::HangGuard::defaultBoundSeconds * 1000u;

        while (! stop.load())
        {
            Host().KeyboardNoteOn (id, 1, 60, 1.0f);
            Host().KeyboardNoteOff (id, 1, 60, 0.0f);
            ++sent;

            if (juce::Time::getMillisecondCounter() > limit)
            {
                gaveUp = true;
                break;
            }
        }
    });

    while (sent.load() < 10 * KxKeyboard::queueCapacity)
        std::this_thread::yield();

    for (int pass = 0; pass < 3; ++pass)
        control.ApplyQueuedNotes();

    stop = true;
    engineThread.join();
    EXPECT_FALSE (gaveUp.load()) << "the passes returned only once the engine thread stopped";
}

// Notes come faster than the engine takes them in: a tick of the keyboard's shows only its share
// of them and leaves the rest to the ticks after, so the message loop comes back in between (a
// host's event loop reads the user's input only then), and every note still arrives, in order.
// Each note here takes the engine longer than a tick's whole budget, however fast the machine.
TEST_F (KxKeyboardThreads, ATickShowsItsShareOfTheQueueAndTheRestFollowInOrder)
{
    Make();
    engine.showNoteMs = (int) std::ceil (KxKeyboard::applyBudgetMs) + 1;
    constexpr int notes = 30;

    // As each note is shown, a message goes into the loop; it runs once the loop comes back, and
    // notes how many had been shown by then.
    std::vector<size_t> shownWhenTheLoopCameBack;
    engine.onShowNote = [&]
    {
        juce::MessageManager::callAsync ([&] { shownWhenTheLoopCameBack.push_back (Calls (KxModuleOpcode::KeyboardShowNoteOn).size()); });
    };

    std::thread engineThread ([&]
    {
        for (int n = 0; n < notes; ++n)
            Host().KeyboardNoteOn (id, 1, 36 + n % 60, 1.0f);
    });
    engineThread.join();

    ASSERT_TRUE (TestSupport::PumpMessagesUntil ([&] { return shownWhenTheLoopCameBack.size() >= (size_t) notes; }));
    EXPECT_LT (shownWhenTheLoopCameBack.front(), (size_t) notes) << "one tick showed every note before the loop came back";

    const auto shown = Calls (KxModuleOpcode::KeyboardShowNoteOn);
    ASSERT_EQ (shown.size(), (size_t) notes);

    for (int n = 0; n < notes; ++n)
        ASSERT_EQ ((int) shown[(size_t) n].numbers[2], 36 + n % 60) << "note " << n;
}

// The message thread holds the panel's control table (here stopped inside it, where copying the
// table allocates) while the audio thread sends notes to a keyboard: the audio thread neither
// waits nor allocates, and the notes reach the keyboard, in order, once the table is free; the
// ones from a MIDI buffer only within the keyboard's MIDI range.
TEST_F (KxKeyboardThreads, NotesFromTheAudioThreadNeverWaitForTheControlTable)
{
    if (! TestSupport::InstallAllocationHooks())
        GTEST_SKIP() << "needs the sanitizer runtime's allocation hooks";

    auto& control = Make();
    control.SetNoteRange (40, 80);

    struct Meeting
    {
        std::atomic<bool> tableHeld { false }, audioDone { false }, audioWaited { true };
    } meeting;

    std::atomic<int> audioAllocations { -1 };
    std::thread audio ([&]
    {
        while (! meeting.tableHeld.load())
            std::this_thread::yield();

        juce::MidiBuffer buffer;
        buffer.addEvent (juce::MidiMessage (0x92, 50, 127), 0);
        buffer.addEvent (juce::MidiMessage (0x92, 90, 127), 1);   // outside the range

        TestSupport::ResetAllocationCount();
        TestSupport::CountAllocationsOnThisThread (true);
        Host().KeyboardNoteOn (id, 1, 60, 1.0f);
        Host().SendMidiToKeyboard (id, &buffer);
        Host().KeyboardNoteOff (id, 1, 60, 0.0f);
        Host().KeyboardNoteOn (id, 1, 62, 1.0f);
        TestSupport::CountAllocationsOnThisThread (false);
        audioAllocations = TestSupport::GetAllocationCount();
        meeting.audioDone = true;
    });

    // Holds this thread inside the table's lock until the audio thread is through, or until only
    // an audio thread that waits for the table would still be at it.
    TestSupport::CallOnNextAllocationOnThisThread ([] (void* context)
    {
        auto& m = *static_cast<Meeting*> (context);
        m.tableHeld = true;
        const auto limit = juce::Time::getMillisecondCounter() + TestSupport::HangGuard::defaultBoundSeconds * 1000u;

        while (! m.audioDone.load() && juce::Time::getMillisecondCounter() < limit)
            std::this_thread::yield();

        m.audioWaited = ! m.audioDone.load();
    }, &meeting);
    Panel().CopyControlTable();
    audio.join();

    EXPECT_FALSE (meeting.audioWaited.load()) << "the audio thread waited for the control table";
    EXPECT_EQ (audioAllocations.load(), 0);

    ASSERT_TRUE (TestSupport::PumpMessagesUntil ([&] { return Calls (KxModuleOpcode::KeyboardShowNoteOn).size() >= 3; }));
    TestSupport::PumpMessages (60);

    std::vector<std::pair<int, int>> shown;   // (opcode, note)

    for (const auto& call : engine.journal.Of ("Dispatch"))
        if ((int) call.numbers[0] == KxModuleOpcode::KeyboardShowNoteOn || (int) call.numbers[0] == KxModuleOpcode::KeyboardShowNoteOff)
            shown.emplace_back ((int) call.numbers[0], (int) call.numbers[2]);

    const std::vector<std::pair<int, int>> expected { { KxModuleOpcode::KeyboardShowNoteOn, 60 }, { KxModuleOpcode::KeyboardShowNoteOn, 50 },
                                                      { KxModuleOpcode::KeyboardShowNoteOff, 60 }, { KxModuleOpcode::KeyboardShowNoteOn, 62 } };
    EXPECT_EQ (shown, expected);
    EXPECT_TRUE (control.GetState().isNoteOn (3, 50));
    EXPECT_TRUE (control.GetState().isNoteOn (1, 62));
    EXPECT_FALSE (control.GetState().isNoteOn (3, 90));
}

// An audio thread's notes take both paths: straight into the keyboard while the control table is
// free, through the waiting store while the message thread holds it (the store's notes placed by
// the message thread's next keyboard call). Whatever path each took, the engine is shown the
// audio thread's notes in the order they were sent, and the keys end as the last note left them.
TEST_F (KxKeyboardThreads, NotesOfOneSenderKeepTheirOrderWhetherTheyWaitedOrNot)
{
    if (! TestSupport::InstallAllocationHooks())
        GTEST_SKIP() << "needs the sanitizer runtime's allocation hooks";

    auto& control = Make();

    struct Meeting
    {
        std::atomic<int> step { 0 }, sent { 0 };
        std::atomic<bool> audioWaited { false };
    } meeting;

    std::thread audio ([&]
    {
        const auto await = [&] (int step)
        {
            while (meeting.step.load() < step)
                std::this_thread::yield();
        };

        await (1);
        Host().KeyboardNoteOn (id, 1, 50, 1.0f);    // the table is free: straight in
        meeting.sent = 1;
        await (2);
        Host().KeyboardNoteOff (id, 1, 50, 0.0f);   // the table is held: waits
        Host().KeyboardNoteOn (id, 1, 60, 1.0f);
        meeting.sent = 2;
        await (3);
        Host().KeyboardNoteOff (id, 1, 60, 0.0f);   // free again: straight in
        Host().KeyboardNoteOn (id, 1, 52, 1.0f);
        meeting.sent = 3;
    });

    meeting.step = 1;

    while (meeting.sent.load() < 1)
        std::this_thread::yield();

    // Holds this thread inside the table's lock until the audio thread has sent, or 5 s.
    TestSupport::CallOnNextAllocationOnThisThread ([] (void* context)
    {
        auto& m = *static_cast<Meeting*> (context);
        m.step = 2;
        const auto limit = juce::Time::getMillisecondCounter() + 5000;

        while (m.sent.load() < 2 && juce::Time::getMillisecondCounter() < limit)
            std::this_thread::yield();

        m.audioWaited = m.sent.load() < 2;
    }, &meeting);
    Panel().CopyControlTable();
    ASSERT_FALSE (meeting.audioWaited.load()) << "the audio thread waited for the control table";

    // A note of the message thread's own places the waiting ones first.
    Host().KeyboardNoteOn (id, 2, 70, 1.0f);
    meeting.step = 3;
    audio.join();

    ASSERT_TRUE (TestSupport::PumpMessagesUntil ([&] { return Calls (KxModuleOpcode::KeyboardShowNoteOn).size() >= 4; }));
    TestSupport::PumpMessages (60);

    std::vector<std::pair<int, int>> shown;   // (opcode, note)

    for (const auto& call : engine.journal.Of ("Dispatch"))
        if ((int) call.numbers[0] == KxModuleOpcode::KeyboardShowNoteOn || (int) call.numbers[0] == KxModuleOpcode::KeyboardShowNoteOff)
            shown.emplace_back ((int) call.numbers[0], (int) call.numbers[2]);

    constexpr int on = KxModuleOpcode::KeyboardShowNoteOn, off = KxModuleOpcode::KeyboardShowNoteOff;
    const std::vector<std::pair<int, int>> expected { { on, 50 }, { off, 50 }, { on, 60 }, { on, 70 }, { off, 60 }, { on, 52 } };
    EXPECT_EQ (shown, expected);
    EXPECT_FALSE (control.GetState().isNoteOn (1, 50));
    EXPECT_FALSE (control.GetState().isNoteOn (1, 60));
    EXPECT_TRUE (control.GetState().isNoteOn (1, 52));
    EXPECT_TRUE (control.GetState().isNoteOn (2, 70));
}

// An engine thread floods both the waiting store (while the message thread holds the control
// table) and the keyboard's own queue, twice, with the message thread applying in between: every
// drop is counted, and each of the two is logged once, not at every pass that found drops.
TEST_F (KxKeyboardThreads, DroppedNotesAreCountedAndLoggedOnce)
{
    if (! TestSupport::InstallAllocationHooks())
        GTEST_SKIP() << "needs the sanitizer runtime's allocation hooks";

    auto& control = Make();
    TestSupport::CapturingLogger log;

    struct Meeting
    {
        std::atomic<bool> held { false }, sent { false };
    };

    const auto sendMany = [this] (int count)
    {
        for (int i = 0; i < count; i += 2)
        {
            Host().KeyboardNoteOn (id, 1, 60, 1.0f);
            Host().KeyboardNoteOff (id, 1, 60, 0.0f);
        }
    };

    for (int round = 0; round < 2; ++round)
    {
        Meeting meeting;
        std::thread audio ([&]
        {
            while (! meeting.held.load())
                std::this_thread::yield();

            sendMany (2 * PendingKeyboardNotes::capacity);
            meeting.sent = true;
        });

        TestSupport::CallOnNextAllocationOnThisThread ([] (void* context)
        {
            auto& m = *static_cast<Meeting*> (context);
            m.held = true;
            const auto limit = juce::Time::getMillisecondCounter() + 5000;

            while (! m.sent.load() && juce::Time::getMillisecondCounter() < limit)
                std::this_thread::yield();
        }, &meeting);
        Panel().CopyControlTable();
        audio.join();
        ASSERT_TRUE (meeting.sent.load());

        // The waiting notes go to the keyboard; then its queue itself overflows.
        core.pendingKeyboardNotes->Place (&core);
        std::thread flood ([&] { sendMany (3 * KxKeyboard::queueCapacity); });
        flood.join();
        TestSupport::PumpMessages (60);
        control.ApplyQueuedNotes();
    }

    EXPECT_EQ (core.pendingKeyboardNotes->GetDroppedCount(), 2 * PendingKeyboardNotes::capacity);
    EXPECT_GT (control.GetDroppedNoteCount(), 0);
    EXPECT_EQ (log.Count ("note queue full"), 1);
    EXPECT_EQ (log.Count ("waiting on the control table is full"), 1);
}
