// The audio path must not touch the heap: the sanitizer runtime's allocation hooks count every
// allocation made on this thread while a block is processed.
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "KxHost.h"
#include "KxModule.h"
#include "core/KxCore.h"
#include "core/KxpluginAudioProcessor.h"
#include "gui/GuiManager.h"
#include "gui/KxContainer.h"
#include "gui/ThreadSafeNorvaneComponentManager.h"
#include "midi/ControlMappingManager.h"
#include "midi/MappingTestSupport.h"

namespace
{
class AudioThread : public TestSupport::EngineTest
{
protected:
    void SetUp() override
    {
        if (! TestSupport::InstallAllocationHooks())
            GTEST_SKIP() << "allocation hooks need a sanitizer build";

        EngineTest::SetUp();
        processor->prepareToPlay (48000.0, blockSize);
        buffer.setSize (2, blockSize);
        TestSupport::ResetAllocationCount();
    }

    /** One block, counting the allocations it makes; returns the block's peak. */
    float ProcessCounted (juce::MidiBuffer& midi)
    {
        buffer.clear();
        TestSupport::CountAllocationsOnThisThread (true);
        processor->processBlock (buffer, midi);
        TestSupport::CountAllocationsOnThisThread (false);
        return buffer.getMagnitude (0, blockSize);
    }

    static constexpr int blockSize = 256;
    juce::AudioBuffer<float> buffer;
};
}

TEST_F (AudioThread, ProcessBlockWithDenseMidiAllocatesNothing)
{
    juce::MidiBuffer midi;
    midi.ensureSize (16 * 1024);

    juce::Random random (42);
    float peak = 0.0f;

    // About three seconds of audio with a note event every few samples and controller traffic,
    // the last second oversampled.
    for (int block = 0; block < 3 * 48000 / blockSize; ++block)
    {
        if (block == 2 * 48000 / blockSize)
            processor->SetOversamplingQuality (3);

        midi.clear();

        for (int i = 0; i < blockSize; i += 4)
        {
            const int note = 36 + random.nextInt (48);
            midi.addEvent (random.nextBool() ? juce::MidiMessage::noteOn (1, note, (juce::uint8) 100)
                                             : juce::MidiMessage::noteOff (1, note), i);

            if (i % 32 == 0)
                midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, random.nextInt (128)), i);
        }

        peak = juce::jmax (peak, ProcessCounted (midi));
    }

    EXPECT_EQ (TestSupport::GetAllocationCount(), 0);
    EXPECT_GT (peak, 0.0f) << "the engine played the notes";
}

TEST_F (AudioThread, SysexAndKeyboardBurstsAllocateNothing)
{
    const juce::uint8 sysex[] = { 0xF0, 0x7D, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0xF7 };
    float peak = 0.0f;

    for (int block = 0; block < 200; ++block)
    {
        // A host buffer with no room to spare: merging the keyboard's notes into it would grow it.
        juce::MidiBuffer midi;
        midi.addEvent (sysex, (int) sizeof (sysex), block % blockSize);
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 7, block % 128), 3);

        for (int note = 0; note < 20; ++note)   // a burst played on the on-screen keyboard
            processor->OnMidiMessage (block % 2 == 0 ? juce::MidiMessage::noteOn (1, 48 + note, (juce::uint8) 90)
                                                     : juce::MidiMessage::noteOff (1, 48 + note));

        peak = juce::jmax (peak, ProcessCounted (midi));
    }

    EXPECT_EQ (TestSupport::GetAllocationCount(), 0);
    EXPECT_GT (peak, 0.0f) << "the keyboard's notes were played";
}

namespace
{
/** An engine that sends a note-on and a controller at every sample. */
class MidiSender : public KxModule
{
public:
    explicit MidiSender (KxHost& h) : host (h) {}

    void ProcessSample() override
    {
        host.SendMidiMessage (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100));
        host.SendMidiMessage (juce::MidiMessage::controllerEvent (1, 74, 64));
    }

    KxHost& host;
};
}

TEST_F (AudioThread, EngineMidiOutputAllocatesNothingWhateverBufferTheHostPasses)
{
    auto& core = *processor->GetCore();
    MidiSender sender (*core.host);
    const TestSupport::ScopedEngineSwap swap (core, sender);

    // A host that reuses one buffer, and one that passes a new, empty buffer every block while its
    // message thread runs between blocks.
    juce::MidiBuffer reused;

    for (int block = 0; block < 40; ++block)
    {
        const bool fresh = block % 2 == 1;
        juce::MidiBuffer newBuffer;
        auto& midi = fresh ? newBuffer : reused;

        ProcessCounted (midi);
        EXPECT_EQ (midi.getNumEvents(), 2 * blockSize) << block;
        EXPECT_EQ (midi.getLastEventTime(), blockSize - 1);

        core.RestoreMidiOutputReserve();   // the message thread's timer
    }

    EXPECT_EQ (TestSupport::GetAllocationCount(), 0);
}

TEST_F (AudioThread, MappedMidiAllocatesNothingWhenNotLearning)
{
    auto& core = *processor->GetCore();
    auto& mappings = *core.mappingManager;
    const auto controls = core.guiManager->GetContainer()->CopyControlTable();
    ASSERT_FALSE (controls.isEmpty());

    // Controllers 1..16 and notes 36..51 drive the panel's controls.
    for (int i = 0; i < 16; ++i)
    {
        auto* control = controls[i % controls.size()];
        mappings.AddMapping (MappingTest::Midi (control->GetName(), control->GetControlId(),
                                                juce::MidiMessage::controllerEvent (1, 1 + i, 0), 0.2, 0.8, i % 3 - 1.0));
        mappings.AddMapping (MappingTest::Midi (control->GetName(), control->GetControlId(),
                                                juce::MidiMessage::noteOn (1, 36 + i, (juce::uint8) 1)));
    }

    juce::MidiBuffer midi;
    midi.ensureSize (16 * 1024);
    juce::Random random (7);

    for (int block = 0; block < 200; ++block)
    {
        // Learning with no target passes everything on, as when learning is off.
        if (block == 100)
            mappings.SetLearnMode (true);

        midi.clear();

        for (int i = 0; i < blockSize; i += 2)
        {
            midi.addEvent (juce::MidiMessage::controllerEvent (1 + random.nextInt (16), 1 + random.nextInt (20), random.nextInt (128)), i);
            midi.addEvent (random.nextBool() ? juce::MidiMessage::noteOn (1, 30 + random.nextInt (30), (juce::uint8) 90)
                                             : juce::MidiMessage::noteOff (1, 30 + random.nextInt (30)), i);
            midi.addEvent (juce::MidiMessage::channelPressureChange (1, random.nextInt (128)), i);
        }

        ProcessCounted (midi);
        if (auto* queue = ThreadSafeNorvaneComponentManager::GetInstance())   // widget values, between blocks
            queue->timerCallback();
    }

    mappings.SetLearnMode (false);
    mappings.ClearMappingList();
    EXPECT_EQ (TestSupport::GetAllocationCount(), 0);
}
