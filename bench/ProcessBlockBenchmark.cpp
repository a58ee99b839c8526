// What processBlock costs on top of the engine's own calls. The demo engine holds a chord and, with
// MIDI on, gets one event every 64 host samples (750 a second: note on, mod wheel, note off, pitch
// bend). Three parts run the same engine on the same buffer and music, each over 2048 host samples,
// in an order that rotates every round so that cache warmth favours none of them:
//   block      processBlock, as a host calls it;
//   bare       a bare loop making the same `factor` engine calls per host sample, the sample's
//              MIDI handed over at its sample in the first call, the anti-alias sections off;
//   bare_aa    the same bare loop with the sections the host runs when oversampling (like for
//              like with processBlock; at factor 1 no section runs and it equals bare).
// The bare loops keep only what the engine observes per call: sample index, sample counter and
// toggle, sub-sample flag, the sample's MIDI. They take no locks, route no MIDI and leave the
// transport alone. Reported per host sample: each part's median ns over the rounds, the median
// per-round ratios block/bare and block/bare_aa, and the share of one core that one instance
// takes in real time at 48 kHz. processBlock offers every event to the mapping manager, which
// holds 16 mappings of controllers the music does not use.
#include <algorithm>
#include <chrono>
#include <vector>
#include "BenchmarkMain.h"
#include "KxHost.h"
#include "KxModule.h"
#include "core/KxCore.h"
#include "core/KxpluginAudioProcessor.h"
#include "core/DataFileFormat.h"
#include "core/Platform.h"
#include "core/ProductDataFile.h"
#include "core/SharedHelpers.h"
#include "midi/ControlMappingManager.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace
{
using Clock = std::chrono::steady_clock;

constexpr int samplesPerPart = 2048;
constexpr int midiSpacing = 64;

/** A processor bound to the demo engine, in a data folder of its own. */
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

    juce::File root;
    std::unique_ptr<KxpluginAudioProcessor> processor;
};

Bench* bench = nullptr;

/** One event of the music at a host sample, as the engine gets it: alone, at position 0. */
struct SampleEvent
{
    int index;
    juce::MidiBuffer midi;
};

/** The part's blocks: what the host passes to processBlock, and the same events per sample. */
struct Music
{
    Music (int blockSize, bool withMidi)
    {
        const int blocks = juce::jmax (1, samplesPerPart / blockSize);
        hostMidi.resize ((size_t) blocks);
        sampleEvents.resize ((size_t) blocks);
        blockMidi.resize ((size_t) blocks);

        for (int b = 0; b < blocks; ++b)
        {
            blockMidi[(size_t) b].ensureSize (4096);

            for (int i = 0; withMidi && i < blockSize; ++i)
            {
                const int s = b * blockSize + i;

                if (s % midiSpacing != 17)
                    continue;

                const int step = s / midiSpacing;
                const auto message = step % 4 == 0 ? juce::MidiMessage::noteOn (1, 72, (juce::uint8) 90)
                                   : step % 4 == 1 ? juce::MidiMessage::controllerEvent (1, 1, step % 128)
                                   : step % 4 == 2 ? juce::MidiMessage::noteOff (1, 72)
                                                   : juce::MidiMessage::pitchWheel (1, 8192 + 64 * (step % 64));
                hostMidi[(size_t) b].addEvent (message, i);
                auto& event = sampleEvents[(size_t) b].emplace_back();
                event.index = i;
                event.midi.addEvent (message, 0);
            }
        }
    }

    /** Fills the buffers processBlock takes (and empties) with the music again. */
    void Refill()
    {
        for (size_t b = 0; b < blockMidi.size(); ++b)
        {
            blockMidi[b].clear();
            blockMidi[b].addEvents (hostMidi[b], 0, -1, 0);
        }
    }

    std::vector<juce::MidiBuffer> hostMidi, blockMidi;
    std::vector<std::vector<SampleEvent>> sampleEvents;
};

/** factor engine calls per host sample, with nothing but what the engine observes. */
template <bool sections>
[[gnu::noinline]] void BareBlock (KxCore& core, int blockSize, int factor, const std::vector<SampleEvent>& events)
{
    auto& host = *core.host;
    auto& module = *core.module;
    auto next = events.begin();
    int nextEvent = next != events.end() ? next->index : blockSize;

    const auto call = [&]
    {
        module.ProcessSample();
        ++host.sampleCounter;
        host.sampleToggle = ! host.sampleToggle;
    };

    for (int i = 0; i < blockSize; ++i)
    {
        host.sampleIndex = i;
        const bool hasMidi = i == nextEvent;

        if (hasMidi)
        {
            core.currentSampleMidi = const_cast<juce::MidiBuffer*> (&next->midi);
            ++next;
            nextEvent = next != events.end() ? next->index : blockSize;
        }

        if constexpr (sections)
            core.isSubSample = factor > 1;

        call();

        if (hasMidi)
            core.currentSampleMidi = nullptr;

        for (int k = 1; k < factor; ++k)
        {
            if constexpr (sections)
                core.isSubSample = k < factor - 1;

            call();
        }
    }
}

enum Part { block, bare, bareWithSections, numParts };

double Median (std::vector<double> values)
{
    if (values.empty())
        return 0.0;

    const auto middle = values.begin() + (std::ptrdiff_t) (values.size() / 2);
    std::nth_element (values.begin(), middle, values.end());
    return *middle;
}

void ProcessBlockAgainstBareLoop (benchmark::State& state)
{
    auto& processor = *bench->processor;
    auto& core = *processor.GetCore();

    if (core.module == nullptr)
    {
        state.SkipWithError ("the demo engine did not bind");
        return;
    }

    const int blockSize = (int) state.range (0);
    const int factor = (int) state.range (1);
    const bool withMidi = state.range (2) != 0;
    const int blocksPerPart = juce::jmax (1, samplesPerPart / blockSize);
    const int hostSamples = blocksPerPart * blockSize;

    processor.SetOversamplingQuality (factor);
    processor.prepareToPlay (48000.0, blockSize);
    juce::AudioBuffer<float> buffer (2, blockSize);
    Music music (blockSize, withMidi);

    // The mapping manager in the path: every event of the music looks its source up among 16
    // mappings of other controllers, as a host with a mapped control surface would have them.
    if (auto* mappings = core.mappingManager.get(); mappings != nullptr && mappings->GetNumMappings() == 0)
    {
        for (int i = 0; i < 16; ++i)
        {
            NorvaneMappingData d;
            d.controlType = NorvaneMappingData::midi;
            d.midiMessage = juce::MidiMessage::controllerEvent (1, 20 + i, 0);
            d.controlName = "unmapped";
            mappings->AddMapping (d);
        }
    }

    // Hold a chord so that voices render throughout.
    juce::MidiBuffer chord;
    for (const int note : { 48, 52, 55, 60 })
        chord.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0);
    processor.processBlock (buffer, chord);

    // processBlock flushes denormals itself; the bare loops get the same mode.
    const juce::ScopedNoDenormals noDenormals;

    const auto runPart = [&] (Part part)
    {
        if (part == block)
        {
            music.Refill();
            const auto start = Clock::now();

            for (int b = 0; b < blocksPerPart; ++b)
                processor.processBlock (buffer, music.blockMidi[(size_t) b]);

            return std::chrono::duration<double> (Clock::now() - start).count();
        }

        // The host operations find the buffer and, with the sections off, write every call directly.
        const bool sections = part == bareWithSections;
        const int savedFactor = core.totalFactor;
        core.totalFactor = sections ? factor : 1;
        core.BeginAudioBlock (&buffer, nullptr, 0, 2);
        const auto start = Clock::now();

        for (int b = 0; b < blocksPerPart; ++b)
        {
            if (sections)
                BareBlock<true> (core, blockSize, factor, music.sampleEvents[(size_t) b]);
            else
                BareBlock<false> (core, blockSize, factor, music.sampleEvents[(size_t) b]);
        }

        const double seconds = std::chrono::duration<double> (Clock::now() - start).count();
        core.EndAudioBlock();
        core.totalFactor = savedFactor;
        return seconds;
    };

    std::vector<double> seconds[numParts], ratioBare, ratioLike;

    for (auto& list : seconds)
        list.reserve ((size_t) state.max_iterations);

    ratioBare.reserve ((size_t) state.max_iterations);
    ratioLike.reserve ((size_t) state.max_iterations);

    // Every order of the three parts in turn.
    const Part orders[6][numParts] = { { block, bare, bareWithSections }, { bare, bareWithSections, block },
                                       { bareWithSections, block, bare }, { block, bareWithSections, bare },
                                       { bareWithSections, bare, block }, { bare, block, bareWithSections } };
    int round = 0;

    for (auto _ : state)
    {
        double t[numParts] {};

        for (const auto part : orders[round++ % 6])
            t[part] = runPart (part);

        for (int p = 0; p < numParts; ++p)
            seconds[p].push_back (t[p]);

        ratioBare.push_back (t[block] / t[bare]);
        ratioLike.push_back (t[block] / t[bareWithSections]);
        state.SetIterationTime (t[block]);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    const auto nsPerSample = [&] (Part part) { return 1.0e9 * Median (seconds[part]) / hostSamples; };
    state.counters["ns_per_sample"] = nsPerSample (block);
    state.counters["bare_ns"] = nsPerSample (bare);
    state.counters["bare_aa_ns"] = nsPerSample (bareWithSections);
    state.counters["vs_bare"] = Median (ratioBare);
    state.counters["ratio"] = Median (ratioLike);
    state.counters["rt_cpu_48k_pct"] = 100.0 * nsPerSample (block) * 48000.0 * 1.0e-9;
}
}

BENCHMARK (ProcessBlockAgainstBareLoop)
    ->ArgNames ({ "block", "factor", "midi" })
    ->ArgsProduct ({ { 32, 256, 1024 }, { 1, 2, 3, 4 }, { 0, 1 } })
    ->UseManualTime();

int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juceScope;
    Bench fixture;
    bench = &fixture;
    return RunBenchmarks (argc, argv);
}
