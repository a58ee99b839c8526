// Cost of the processor's per-sample engine loop: ns per host sample of processBlock with the
// demo engine at oversampling factors 1 to 4, against a bare loop that calls the same engine's
// ProcessSample once per sample directly. At factor 1 the ratio is the framework's overhead per
// sample (transport, MIDI routing, host bookkeeping); above it, the engine's extra calls and the
// anti-alias filtering are added.
#include <benchmark/benchmark.h>

#include <chrono>
#include <juce_events/juce_events.h>
#include "KxHost.h"
#include "KxModule.h"
#include "core/KxpluginAudioProcessor.h"
#include "core/DataFileFormat.h"
#include "core/Platform.h"
#include "core/ProductDataFile.h"
#include "core/SharedHelpers.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace
{
struct Bench
{
    Bench()
    {
        root = juce::File::createTempFile ("velmar-bench");
        root.createDirectory();
        Platform::setDataFolderOverrideForTests (root);
        const auto target = juce::File (GetMakerDataFolder (false, true)).getChildFile ("Velmar/Plugin/plugindatafile");
        target.getParentDirectory().createDirectory();
        juce::File (VELMAR_TEST_ENGINE_DATA_FILE).copyFileTo (target);

        // The packed demo engine is signed with the build's development key.
        DataFileFormat::PublicKey key {};

        if (DataFileFormat::FromHex (juce::File (VELMAR_DEV_PUBLIC_KEY).loadFileAsString(), key.data(), key.size()))
            TrustEngineKeyForTests (key);

        processor.reset (static_cast<KxpluginAudioProcessor*> (createPluginFilter()));
    }

    ~Bench()
    {
        processor.reset();
        Platform::clearDataFolderOverrideForTests();
        root.deleteRecursively();
    }

    juce::ScopedJuceInitialiser_GUI juce;
    juce::File root;
    std::unique_ptr<KxpluginAudioProcessor> processor;
};

void ProcessBlockAgainstBareLoop (benchmark::State& state)
{
    static Bench bench;
    auto& processor = *bench.processor;
    auto& core = *processor.GetCore();

    if (core.module == nullptr)
    {
        state.SkipWithError ("the demo engine did not bind");
        return;
    }

    const int blockSize = (int) state.range (0);
    const int factor = (int) state.range (1);
    processor.SetOversamplingQuality (factor);
    processor.prepareToPlay (48000.0, blockSize);
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    midi.ensureSize (4096);

    // Hold a chord so every voice renders.
    midi.addEvent (juce::MidiMessage::noteOn (1, 48, (juce::uint8) 100), 0);
    midi.addEvent (juce::MidiMessage::noteOn (1, 52, (juce::uint8) 100), 0);
    midi.addEvent (juce::MidiMessage::noteOn (1, 55, (juce::uint8) 100), 0);
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    processor.processBlock (buffer, midi);

    using Clock = std::chrono::steady_clock;
    double blockSeconds = 0.0, bareSeconds = 0.0;
    juce::int64 samples = 0;

    for (auto _ : state)
    {
        midi.clear();
        const auto t0 = Clock::now();
        processor.processBlock (buffer, midi);
        const auto t1 = Clock::now();

        // The same engine and host, called as the processor calls them, without the framework.
        core.currentFloatBuffer = &buffer;
        core.currentSampleMidi = nullptr;
        const int savedFactor = core.totalFactor;
        core.totalFactor = 1;

        for (int i = 0; i < blockSize; ++i)
        {
            core.host->sampleIndex = i;
            core.module->ProcessSample();
        }

        const auto t2 = Clock::now();
        core.totalFactor = savedFactor;
        blockSeconds += std::chrono::duration<double> (t1 - t0).count();
        bareSeconds += std::chrono::duration<double> (t2 - t1).count();
        samples += blockSize;
        state.SetIterationTime (std::chrono::duration<double> (t1 - t0).count());
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    state.counters["ns_per_sample"] = 1e9 * blockSeconds / (double) samples;
    state.counters["bare_ns_per_sample"] = 1e9 * bareSeconds / (double) samples;
    state.counters["ratio"] = blockSeconds / bareSeconds;
}
}

BENCHMARK (ProcessBlockAgainstBareLoop)
    ->ArgNames ({ "block", "factor" })
    ->ArgsProduct ({ { 32, 256, 1024 }, { 1, 2, 3, 4 } })
    ->UseManualTime();

BENCHMARK_MAIN();
