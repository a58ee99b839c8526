// The audio thread's handling of incoming MIDI against the message thread's edits of the mapping
// list and MIDI learn (run under ThreadSanitizer).
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

#include "MappingTestSupport.h"
#include "controls/ControlFixture.h"
#include "controls/KxToggle.h"
#include "helpers/RecordingEngine.h"
#include "gui/ThreadSafeNorvaneComponentManager.h"
#include "midi/ControlMappingManager.h"

using namespace ControlTest;
using M = juce::MidiMessage;

namespace
{
class MappingThreads : public ControlFixture
{
protected:
    ControlMappingManager& Manager() { return *core.mappingManager; }
};
}

TEST_F (MappingThreads, AudioThreadHandlingRunsAgainstTableEditsAndLearning)
{
    auto& knobRecord = Record ("cutoff", "Cutoff");
    const int knobId = Host().CreateKnob (&knobRecord, 0.0, 1.0, 0.5);
    auto* knob = Panel().FindControlById (knobId).get();
    knob->SetAutomationIndex (0);
    auto& toggleRecord = Record ("bypass", "Bypass");
    const int toggleId = Host().CreateToggle (&toggleRecord, false, 0);

    std::atomic<bool> stop { false };
    std::atomic<int> taken { 0 };

    std::thread audio ([&]
    {
        juce::Random random (3);

        while (! stop.load())
        {
            const M messages[] = { M::controllerEvent (1, 1 + random.nextInt (4), random.nextInt (128)),
                                   M::noteOn (1, 60 + random.nextInt (4), (juce::uint8) 100), M::noteOff (1, 60 + random.nextInt (4)),
                                   M::channelPressureChange (1, random.nextInt (128)) };

            for (const auto& m : messages)
                if (Manager().HandleMidiMessage (m))
                    ++taken;
        }
    });

    for (int round = 0; round < 300; ++round)
    {
        Manager().AddMapping (MappingTest::Cc ("cutoff", knobId, 1 + round % 4));
        Manager().AddMapping (MappingTest::Midi ("bypass", toggleId, M::noteOn (1, 60 + round % 4, (juce::uint8) 1)));
        Manager().AddMapping (MappingTest::Cc ("bypass", toggleId, 2));

        if (round % 10 == 0)
        {
            Manager().SetLearnMode (true);
            Manager().SetLearnTarget (knob, round % 20 == 0);
            std::this_thread::yield();
            Manager().ProcessLearnedMessages();
            Manager().SetLearnMode (false);
        }

        Manager().RemoveMappingBySource (MappingTest::Cc ("cutoff", knobId, 1 + round % 4));
        Manager().RefreshControlIds();

        if (round % 50 == 49)
            Manager().ClearMappingList();

        if (auto* queue = ThreadSafeNorvaneComponentManager::GetInstance())
            queue->timerCallback();
    }

    stop = true;
    audio.join();
    Manager().ClearMappingList();

    EXPECT_GT (taken.load(), 0) << "mapped notes were taken on the audio thread";
}

namespace
{
/** A record whose SetValue runs a probe first, on the thread the host calls it on. */
class ProbedRecord : public RecordingEngine::RecordingControl
{
public:
    using RecordingControl::RecordingControl;

    void SetValue (double value, bool flag1, bool flag2, bool firstChange) override
    {
        if (probe)
            probe();

        RecordingControl::SetValue (value, flag1, flag2, firstChange);
    }

    std::function<void()> probe;
};
}

// A one-shot learn ends by applying the learned input once on the message thread (the engine's
// SetValue, the host parameter, the value bubble). An event the audio thread hands over meanwhile
// is handled at once: it never waits for that application to end.
TEST_F (MappingThreads, EventsGoOnWhileALearnedInputIsApplied)
{
    ProbedRecord record ("cutoff", "Cutoff");
    const int knobId = Host().CreateKnob (&record, 0.0, 1.0, 0.0);
    auto* knob = Panel().FindControlById (knobId).get();
    knob->SetAutomationIndex (0);

    std::atomic<bool> handled { false };
    bool probed = false, audioWentOn = false;
    std::thread audio;

    record.probe = [&]
    {
        if (probed || ! juce::MessageManager::getInstance()->isThisTheMessageThread())
            return;

        probed = true;
        audio = std::thread ([&]
        {
            Manager().HandleMidiMessage (M::controllerEvent (1, 20, 5));
            handled = true;
        });

        // A hang guard: the event takes microseconds unless it waits for this call to return.
        const auto limit = juce::Time::getMillisecondCounter() + 5000;

        while (! handled.load() && juce::Time::getMillisecondCounter() < limit)
            std::this_thread::yield();

        audioWentOn = handled.load();
    };

    Manager().SetLearnMode (true);
    Manager().SetLearnTarget (knob, true);
    EXPECT_TRUE (Manager().HandleMidiMessage (M::controllerEvent (1, 7, 127)));
    Manager().ProcessLearnedMessages();
    record.probe = nullptr;

    if (audio.joinable())
        audio.join();

    EXPECT_TRUE (probed) << "the learned input reached the engine";
    EXPECT_TRUE (audioWentOn) << "the audio thread's event waited for the learned input's application";
    EXPECT_DOUBLE_EQ (knob->GetNormalizedValue(), 1.0);
    Host().DeleteControl (knobId);
}
