// The audio path must not touch the heap. The sanitizer runtime reports every allocation in the
// process to a hook; the hook counts only those made on this thread while a block is processed.
#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include "TestSupport.h"
#include "core/KxpluginAudioProcessor.h"

extern "C" int __sanitizer_install_malloc_and_free_hooks (void (*) (const volatile void*, std::size_t),
                                                          void (*) (const volatile void*)) __attribute__ ((weak));

namespace
{
thread_local bool counting = false;
std::atomic<int> allocations { 0 };

void OnMalloc (const volatile void*, std::size_t)
{
    if (counting)
        ++allocations;
}

void OnFree (const volatile void*) {}
}

TEST (AudioThread, ProcessBlockWithDenseMidiAllocatesNothing)
{
    if (__sanitizer_install_malloc_and_free_hooks == nullptr)
        GTEST_SKIP() << "allocation hooks need a sanitizer build";

    __sanitizer_install_malloc_and_free_hooks (OnMalloc, OnFree);

    TestSupport::InstallDemoEngine();
    auto processor = TestSupport::CreateProcessor();
    ASSERT_NE (processor->GetCore()->module, nullptr);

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
        counting = true;
        processor->processBlock (buffer, midi);
        counting = false;
        peak = juce::jmax (peak, buffer.getMagnitude (0, blockSize));
    }

    __sanitizer_install_malloc_and_free_hooks (nullptr, nullptr);

    EXPECT_EQ (allocations.load(), 0);
    EXPECT_GT (peak, 0.0f) << "the engine played the notes";

    processor.reset();
    TestSupport::RemoveDemoEngine();
}
