// The audio path must not touch the heap: the sanitizer runtime's allocation hooks count every
// allocation made on this thread while a block is processed.
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "core/KxpluginAudioProcessor.h"

TEST (AudioThread, ProcessBlockWithDenseMidiAllocatesNothing)
{
    if (! TestSupport::InstallAllocationHooks())
        GTEST_SKIP() << "allocation hooks need a sanitizer build";

    TestSupport::InstallDemoEngine();
    auto processor = TestSupport::CreateProcessor();
    ASSERT_NE (processor->GetCore()->module, nullptr);
    TestSupport::ResetAllocationCount();

    constexpr int blockSize = 256;
    processor->prepareToPlay (48000.0, blockSize);
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    midi.ensureSize (16 * 1024);

    juce::Random random (42);
    float peak = 0.0f;

    // About three seconds of audio with a note event every few samples and controller traffic.
    for (int block = 0; block < 3 * 48000 / blockSize; ++block)
    {
        midi.clear();

        for (int i = 0; i < blockSize; i += 4)
        {
            const int note = 36 + random.nextInt (48);
            midi.addEvent (random.nextBool() ? juce::MidiMessage::noteOn (1, note, (juce::uint8) 100)
                                             : juce::MidiMessage::noteOff (1, note), i);

            if (i % 32 == 0)
                midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, random.nextInt (128)), i);
        }

        buffer.clear();
        TestSupport::CountAllocationsOnThisThread (true);
        processor->processBlock (buffer, midi);
        TestSupport::CountAllocationsOnThisThread (false);
        peak = juce::jmax (peak, buffer.getMagnitude (0, blockSize));
    }

    EXPECT_EQ (TestSupport::GetAllocationCount(), 0);
    EXPECT_GT (peak, 0.0f) << "the engine played the notes";

    processor.reset();
    TestSupport::RemoveDemoEngine();
}
