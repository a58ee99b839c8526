// A host that adds instances from threads of its own while the instances made before play, shows
// an editor on each, and removes each from its thread once its editor has closed. The audio
// threads play notes in every block, so every keyboard has notes to show all the while: every
// step of the host's still comes through, and every instance goes.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "HangGuard.h"
#include "TestSupport.h"
#include "core/KxpluginAudioProcessor.h"
#include "core/KxpluginAudioProcessorEditor.h"

namespace
{
using HostInstancesThreads = TestSupport::EngineTest;

// Each step of the host's waits for the message thread, which paints every open editor between
// steps; under ThreadSanitizer a round of painting takes the better part of a minute on a busy
// machine, and the rounds grow with the editors, so that build hosts fewer.
#if defined (__SANITIZE_THREAD__)
constexpr int instanceCount = 4;
#else
constexpr int instanceCount = 8;
#endif

/** Runs a step of the host's on the message thread, as a host runs its user interface there,
    and waits for it. The message thread may be too busy painting ever to run out of messages
    (eight editors under a sanitizer), so the step is a message of its own. */
void OnMessageThread (std::function<void()> step)
{
    juce::WaitableEvent done;
    juce::MessageManager::callAsync ([&] { step(); done.signal(); });
    done.wait();
}

/** One instance, the host thread that makes, shows and removes it, and its audio thread. */
struct HostedInstance
{
    double rate = 44100.0;
    int blockSize = 64;

    std::unique_ptr<KxpluginAudioProcessor> processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor;   // message thread
    std::atomic<bool> shown { false }, removed { false }, stopAudio { false };
    std::atomic<int> blocks { 0 };
    std::thread host, audio;

    void Play()
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        midi.ensureSize (256);
        // Slower than a sound card, and resting twice as long as a block took however slow the
        // machine: eight threads that never paused would only starve the rest of a small machine.
        // Keys still change often enough to keep every keyboard painting.
        using Clock = std::chrono::steady_clock;
        const auto blockTime = std::chrono::duration_cast<Clock::duration> (std::chrono::duration<double> (blockSize / rate));
        auto rest = 4 * blockTime;

        for (int block = 0; ! stopAudio.load(); ++block)
        {
            std::this_thread::sleep_for (rest);
            const auto started = Clock::now();

            // A chord struck and released in every block, the keyboard's whole range over time.
            midi.clear();

            for (int n = 0; n < 4; ++n)
            {
                const int note = 36 + (block * 5 + n * 7) % 60;
                midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), n);
                midi.addEvent (juce::MidiMessage::noteOff (1, note), blockSize / 2 + n);
            }

            buffer.clear();
            processor->processBlock (buffer, midi);
            ++blocks;
            rest = std::max (4 * blockTime, 2 * (Clock::now() - started));
        }
    }
};

template <class Condition>
void WaitFor (Condition&& condition)
{
    while (! condition())
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
}
}

TEST_F (HostInstancesThreads, InstancesAddedAndRemovedFromHostThreadsWhileOthersPlayAllGo)
{
    constexpr std::array<double, 2> rates { 44100.0, 48000.0 };
    constexpr std::array<int, 3> blockSizes { 64, 128, 256 };
    std::array<HostedInstance, instanceCount> instances;
    // With every editor open, a step took over two minutes on a loaded machine under
    // ThreadSanitizer; the bound is for a step that never ends.
    constexpr int stepBoundSeconds = 3 * TestSupport::HangGuard::defaultBoundSeconds;
    TestSupport::HangGuard guard ("instances added and removed by host threads while others play", stepBoundSeconds);

    auto allShown = [&]
    {
        return std::all_of (instances.begin(), instances.end(), [] (const auto& other) { return other.shown.load(); });
    };

    for (int i = 0; i < instanceCount; ++i)
    {
        auto& instance = instances[(size_t) i];
        instance.rate = rates[(size_t) i % rates.size()];
        instance.blockSize = blockSizes[(size_t) i % blockSizes.size()];

        instance.host = std::thread ([&, i]
        {
            // Made while the ones before it play, and shown once it is made.
            if (i > 0)
                WaitFor ([&] { return instances[(size_t) i - 1].shown.load(); });

            instance.processor = TestSupport::CreateProcessor();
            instance.processor->prepareToPlay (instance.rate, instance.blockSize);
            instance.audio = std::thread ([&] { instance.Play(); });

            OnMessageThread ([&]
            {
                instance.editor.reset (instance.processor->createEditorIfNeeded());
                instance.editor->addToDesktop (juce::ComponentPeer::windowIsTemporary);
                instance.editor->setVisible (true);
            });

            instance.shown = true;
            guard.Progress();

            // Every instance plays on while all the editors are open.
            WaitFor (allShown);
            const int from = instance.blocks.load();
            WaitFor ([&] { return instance.blocks.load() >= from + 8; });

            // One after another, each editor closes, and its instance goes while the others play.
            if (i > 0)
                WaitFor ([&] { return instances[(size_t) i - 1].removed.load(); });

            OnMessageThread ([&]
            {
                instance.processor->editorBeingDeleted (instance.editor.get());
                instance.editor.reset();
            });

            instance.stopAudio = true;
            instance.audio.join();
            instance.processor->releaseResources();
            instance.processor.reset();
            instance.removed = true;
            guard.Progress();
        });
    }

    // The message thread serves the host threads until the last instance has gone; each step
    // counts as progress, so only a step that never ends trips the guard.
    EXPECT_TRUE (TestSupport::PumpMessagesUntil ([&]
    {
        return std::all_of (instances.begin(), instances.end(), [] (const auto& i) { return i.removed.load(); });
    }, stepBoundSeconds * 1000 * (2 * instanceCount + 1)));

    for (auto& instance : instances)
        instance.host.join();
}
