// The block loop is tuned for speed, so what the engine observes on every call and every sample
// the host gets back must stay exactly what the plain per-sample loop produced. Each case plays
// the same music through a fresh processor and hashes both; the expected hashes were recorded
// from the plain loop (one engine call per sample or sub-sample, the sample's MIDI collected at
// every sample, the factor re-read on every sub-call).
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include "DemoEngineProbe.h"
#include "KxHost.h"
#include "KxModule.h"
#include "TestSupport.h"
#include "core/KxCore.h"
#include "core/KxpluginAudioProcessor.h"

namespace
{
// Running 64-bit FNV-1a hash: each byte is XORed in first and the result multiplied, wrapping at
// 64 bits. The result depends on byte order, so two runs match only if the same data arrives in
// the same sequence.
struct Fnv1a
{
    void Add (const void* data, size_t size)
    {
        const auto* bytes = static_cast<const juce::uint8*> (data);

        for (size_t i = 0; i < size; ++i)
            value = (value ^ bytes[i]) * 1099511628211ull;
    }

    // Hashes the object's raw bytes, so the width of the type counts: 1 as an int and 1 as an
    // int64 give different hashes. Changing the type of a traced field therefore changes the
    // expected values.
    template <typename T>
    void Add (T v) { Add (&v, sizeof (v)); }

    juce::uint64 value = 14695981039346656037ull;
};

/** Records what an engine can see on each call, then lets the demo engine do its work. */
struct ObservedEngine : KxModule
{
    // Takes the module that is current at construction as inner. It must be built before it is
    // swapped in, otherwise inner would be this object and ProcessSample would call itself without
    // end.
    ObservedEngine (KxCore& c, Fnv1a& t) : core (c), host (*c.host), inner (*c.module), trace (t) {}

    // Traces the host's position fields, the sub-sample flag and the MIDI before inner runs, so
    // the record holds what the engine finds on entry. Adding, removing or reordering an entry
    // here invalidates the observed hashes.
    void ProcessSample() override
    {
        trace.Add (host.sampleIndex);
        trace.Add (host.sampleCounter);
        trace.Add (host.sampleToggle);
        trace.Add (core.isSubSample);

        // A null buffer adds -1, which keeps "no buffer" apart from an empty one, for which
        // nothing is added.
        if (auto* midi = host.GetSampleMidi())
        {
            for (const auto event : *midi)
            {
                trace.Add (event.samplePosition);
                trace.Add (event.data, (size_t) event.numBytes);
            }
        }
        else
        {
            trace.Add (-1);
        }

        inner.ProcessSample();
    }

    // Passed on untraced, so the observed hash covers ProcessSample calls only.
    int Dispatch (KxModuleControl* control, int opcode, double v, int a, int b, int c, const void* p) override
    {
        return inner.Dispatch (control, opcode, v, a, b, c, p);
    }

    // References throughout: the core, its module and the hash must outlive this object.
    KxCore& core;
    KxHost& host;
    KxModule& inner;
    Fnv1a& trace;
};

// heldChord is just the opening chord, sparse adds one event every 97 samples, and dense adds
// frequent notes, controllers, sysex, program changes, out-of-range events and editor keys.
enum class Music { heldChord, sparse, dense };

/** A fixed pseudo-random value per host sample, the same whatever the block size. */
juce::uint32 Scramble (juce::int64 sample)
{
    // Unsigned arithmetic wraps by definition, so the value is the same on each platform. The
    // shift folds high bits into the low ones, which the remainders in FillBlock depend on. Sample
    // 0 gives 0.
    auto h = (juce::uint32) sample * 2654435761u;
    return h ^ (h >> 15);
}

/** The events of one block: defined in global sample time, so every block size plays the same music. */
void FillBlock (Music music, juce::int64 start, int blockSize, int blockNumber, juce::MidiBuffer& midi,
                KxpluginAudioProcessor& processor)
{
    // The caller reuses one buffer, and processBlock may leave events in it.
    midi.clear();

    // The chord opens each kind of music, so even heldChord has notes sounding from sample 0.
    if (start == 0)
        for (const int note : { 48, 55, 60, 64 })
            midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0);

    for (int i = 0; i < blockSize; ++i)
    {
        const juce::int64 s = start + i;

        // The first events fall on samples 13, 110, 207 and 304, where s / 97 is 0, 1, 2 and 3:
        // note on, controller, note off, pitch wheel.
        if (music == Music::sparse && s % 97 == 13)
        {
            // 388 is four times 97, so the four events of a round share one note and the note off
            // matches its note on: 67 for samples 13 to 304, then 68 from 401.
            const int note = 67 + (int) (s / 388) % 5;

            switch ((s / 97) % 4)
            {
                case 0: midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 90), i); break;
                case 1: midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, (int) (s / 97) % 128), i); break;
                case 2: midi.addEvent (juce::MidiMessage::noteOff (1, note), i); break;
                // The offset stays below 2000, so the value is at most 10191 and fits the 14-bit
                // range; sample 304 gives 8496.
                default: midi.addEvent (juce::MidiMessage::pitchWheel (1, 8192 + (int) (s % 2000)), i); break;
            }
        }

        if (music == Music::dense)
        {
            const auto h = Scramble (s);

            // About one sample in five has a note event. Sample 0 has h = 0 and so gets note 36 on
            // with velocity 1, then controller 74 at 0 on the same sample.
            if (h % 5 == 0)
            {
                const int note = 36 + (int) (h / 5 % 48);
                // Velocity runs from 1 to 127 and avoids 0, which MIDI treats as a note off.
                midi.addEvent ((h / 240) % 2 == 0 ? juce::MidiMessage::noteOn (1, note, (juce::uint8) (1 + h % 127))
                                                  : juce::MidiMessage::noteOff (1, note), i);

                if (h % 7 == 0)   // two events at one sample
                    midi.addEvent (juce::MidiMessage::controllerEvent (1, 74, (int) (h % 128)), i);
            }

            if (s % 300 == 150)
            {
                // Thirteen bytes, to cover messages longer than the usual three. The remainder
                // stays below 0x80, as a sysex data byte must.
                const juce::uint8 sysex[] = { 0xF0, 0x7D, 1, 2, 3, 4, 5, 6, 7, 8, 9, (juce::uint8) (s % 100), 0xF7 };
                midi.addEvent (sysex, (int) sizeof (sysex), i);
            }

            if (s % 1000 == 500)
                midi.addEvent (juce::MidiMessage::programChange (1, 3), i);
        }
    }

    if (music == Music::dense)
    {
        // Events a host may place outside the block, never delivered.
        midi.addEvent (juce::MidiMessage::noteOn (1, 100, (juce::uint8) 100), -2);
        // Position blockSize is the first one past the end, since valid positions run from 0 to
        // blockSize - 1; it catches an off-by-one in the delivery range.
        midi.addEvent (juce::MidiMessage::noteOn (1, 101, (juce::uint8) 100), blockSize);
        midi.addEvent (juce::MidiMessage::noteOn (1, 102, (juce::uint8) 100), blockSize + 3);

        // Notes played on the editor's keyboard.
        if (blockNumber % 4 == 1)
            processor.OnMidiMessage (juce::MidiMessage::noteOn (1, 50 + blockNumber % 10, (juce::uint8) 80));

        // Releases the note pressed two blocks earlier: block 1 presses 51, and block 3 computes
        // 50 + 1 % 10, again 51. These notes go by block number, not by sample time.
        if (blockNumber % 4 == 3)
            processor.OnMidiMessage (juce::MidiMessage::noteOff (1, 50 + (blockNumber - 2) % 10));
    }
}

// Hashes one channel after the other within a block, so the block size affects the output hash
// even for equal audio, and so does the sample type. This is why each combination has its own
// expected value.
template <typename SampleType>
void AddSamples (Fnv1a& output, const juce::AudioBuffer<SampleType>& buffer)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        output.Add (buffer.getReadPointer (ch), sizeof (SampleType) * (size_t) buffer.getNumSamples());
}

struct Hashes
{
    juce::uint64 output, observed;
};

// Plays one case on a processor of its own and returns both hashes. No state is carried over
// between cases through the processor, its buffers or the hashes.
template <typename SampleType>
Hashes Play (int blockSize, int quality, int engineFactor, Music music)
{
    // The loop runs whole blocks until this is reached, so the last may go past it: with 31
    // samples it takes 67 blocks, 2077 samples in all.
    constexpr int totalSamples = 2048;
    auto processor = TestSupport::CreateProcessor();
    auto& core = *processor->GetCore();
    processor->prepareToPlay (48000.0, blockSize);
    processor->SetOversamplingQuality (quality);
    // Sent to the demo engine itself, before the observer is swapped in.
    core.module->Dispatch (nullptr, DemoEngineProbe::requestOversampling, 0.0, engineFactor, 0, 0, nullptr);

    Fnv1a output, observed;
    // Constructed before the swap, while core.module is still the demo engine that it is to
    // forward to.
    ObservedEngine engine (core, observed);
    // Declared after engine and so destroyed before it, which ends the swap while the observer
    // still exists.
    const TestSupport::ScopedEngineSwap swap (core, engine);

    // Hosts may pass a different buffer every block.
    juce::AudioBuffer<SampleType> buffers[3];
    for (auto& b : buffers)
        b.setSize (2, blockSize);

    juce::MidiBuffer midi;
    int block = 0;

    for (juce::int64 start = 0; start < totalSamples; start += blockSize, ++block)
    {
        auto& buffer = buffers[block % 3];
        FillBlock (music, start, blockSize, block, midi, *processor);
        // The buffer last held the output of three blocks ago, which must not pass for input or
        // for fresh output.
        buffer.clear();
        processor->processBlock (buffer, midi);
        AddSamples (output, buffer);
        // The number of events that processBlock leaves in the buffer is visible to the host too,
        // so it counts as output.
        output.Add (midi.getNumEvents());
    }

    // The order must match the members of Hashes; both have the same type, so a mix-up would
    // compile.
    return { output.value, observed.value };
}
}

TEST (ProcessBlockOutput, BitIdenticalToThePlainPerSampleLoop)
{
    // Comes before the first Play, which creates a processor and expects the demo engine as its
    // module.
    TestSupport::InstallDemoEngine();

    // block, quality and engineFactor go to Play, and doubles picks the sample type. The last two
    // members are the recorded hashes.
    struct Case { int block, quality, engineFactor; Music music; bool doubles; juce::uint64 output, observed; };
    // Each music is run at four block sizes and four qualities, followed by rows with an engine
    // factor of 2 and rows in double precision. With block 256, quality 1 and dense music, the
    // float and double rows have the same observed hash but different output hashes: the engine
    // sees the same calls while the host gets samples of another width.
    const Case cases[] = {
        { 1, 1, 1, Music::heldChord, false, 0x6be9f90c35463b3dull, 0xb679dd0919545e02ull },
        { 1, 2, 1, Music::heldChord, false, 0xe47e5dc5ac8a05e9ull, 0xff7cf3cd67e3c7e2ull },
        { 1, 3, 1, Music::heldChord, false, 0xed09c265fcb38e25ull, 0x4265fa34e41c8562ull },
        { 1, 4, 1, Music::heldChord, false, 0x264e9dcf3d735175ull, 0x678d53989a11e9e2ull },
        { 31, 1, 1, Music::heldChord, false, 0x4845bbe80f217155ull, 0xc6d71b82cdf06ab0ull },
        { 31, 2, 1, Music::heldChord, false, 0xe63e6a5068298fd9ull, 0xcbad71eb3420bf1ull },
        { 31, 3, 1, Music::heldChord, false, 0x421906d7a5f1aed1ull, 0xdaa5cd17720c928aull },
        { 31, 4, 1, Music::heldChord, false, 0x903c06f50a8ef37dull, 0x738045f2f964179ull },
        { 256, 1, 1, Music::heldChord, false, 0x81723c2bbf60a821ull, 0x78c29953a5b29402ull },
        { 256, 2, 1, Music::heldChord, false, 0xe56023b45e50848dull, 0x7315479098903de2ull },
        { 256, 3, 1, Music::heldChord, false, 0xaafb3a3b39bad229ull, 0xe8027e344e4d9c92ull },
        { 256, 4, 1, Music::heldChord, false, 0x526aaae4504fe689ull, 0x6c4b78b240652362ull },
        { 1024, 1, 1, Music::heldChord, false, 0x2580ab730c542abdull, 0x1586df7355889c02ull },
        { 1024, 2, 1, Music::heldChord, false, 0x863032f98c5010c1ull, 0x8236791106853ce2ull },
        { 1024, 3, 1, Music::heldChord, false, 0x8de8c37694fc0b89ull, 0x5c84bc309694a5e2ull },
        { 1024, 4, 1, Music::heldChord, false, 0xf7b2bfec4562c38dull, 0x1425ed5cf8fbb3e2ull },
        { 1, 1, 1, Music::sparse, false, 0x1a68430eefa4e919ull, 0x2d304d6c90f3c0dfull },
        { 1, 2, 1, Music::sparse, false, 0x38509b6b161dcd8dull, 0x9062ce795f1c18c3ull },
        { 1, 3, 1, Music::sparse, false, 0xc14d7f1346f87dadull, 0x5298e876a5e8ef9full },
        { 1, 4, 1, Music::sparse, false, 0xd0f1dd9f45dc6965ull, 0xafad95b7f881cb9ull },
        { 31, 1, 1, Music::sparse, false, 0x3301b99de19c5dull, 0x6217acf75de0c8bfull },
        { 31, 2, 1, Music::sparse, false, 0x6caa4da25beafadull, 0x860d0140a63343b0ull },
        { 31, 3, 1, Music::sparse, false, 0xafd461ac108ae925ull, 0xfaf21f0ab2a112efull },
        { 31, 4, 1, Music::sparse, false, 0xca36cdfa6bf70ac9ull, 0x7b9fa08e4fc28efaull },
        { 256, 1, 1, Music::sparse, false, 0x5b5d1cd1442a07ddull, 0x3ce5385930a793a5ull },
        { 256, 2, 1, Music::sparse, false, 0x8c10d797a97e3b6dull, 0xe99f51e7b32bf431ull },
        { 256, 3, 1, Music::sparse, false, 0xe72525941bbfb7e5ull, 0xa17d76b654409bd1ull },
        { 256, 4, 1, Music::sparse, false, 0x11e2128ad82f7c11ull, 0xce238a4d37ca3507ull },
        { 1024, 1, 1, Music::sparse, false, 0xcce9924dce947559ull, 0x38748b7ec5549617ull },
        { 1024, 2, 1, Music::sparse, false, 0xd8a7a63f062a1309ull, 0x29f3907004d36151ull },
        { 1024, 3, 1, Music::sparse, false, 0x6f449098dd74ce99ull, 0x9a2baa477ceb89c3ull },
        { 1024, 4, 1, Music::sparse, false, 0x180ea8f6301d799ull, 0xfa912b5876737afull },
        { 1, 1, 1, Music::dense, false, 0xb35c9000ad13a071ull, 0xe128502de253f06aull },
        { 1, 2, 1, Music::dense, false, 0xdd525e4201d38dd5ull, 0x7da37d9e65fa3ca2ull },
        { 1, 3, 1, Music::dense, false, 0xd0a370ba889eb2a9ull, 0x2e91c8dd9d757cfeull },
        { 1, 4, 1, Music::dense, false, 0x74cd19ccd99d9a39ull, 0x3a2e381b73164880ull },
        { 31, 1, 1, Music::dense, false, 0x173947b0e90f21ull, 0xfc0a064b0c14a148ull },
        { 31, 2, 1, Music::dense, false, 0x3ce5c2a705babd75ull, 0xfe6a1709399146e9ull },
        { 31, 3, 1, Music::dense, false, 0xb45c386b1d29e9adull, 0x1105c978a9fdb440ull },
        { 31, 4, 1, Music::dense, false, 0xee0a51a887305c25ull, 0x4fd24391575fb417ull },
        { 256, 1, 1, Music::dense, false, 0xb6cc2af3d7d76a39ull, 0x3d37059f3e068a0ull },
        { 256, 2, 1, Music::dense, false, 0xb9dd51ef9bf93fdull, 0x54b2f848c1796c7eull },
        { 256, 3, 1, Music::dense, false, 0x4c8cf77a91879851ull, 0xc199eaa145f4bc74ull },
        { 256, 4, 1, Music::dense, false, 0xbba0423ab3d21a05ull, 0xd9c71ae26dc931f4ull },
        { 1024, 1, 1, Music::dense, false, 0x3ea105b7c59a6485ull, 0x3f062be80d82268bull },
        { 1024, 2, 1, Music::dense, false, 0x4b644fe6f77e3ac5ull, 0xb8428d24e87e8fbbull },
        { 1024, 3, 1, Music::dense, false, 0x55443726c38ba585ull, 0xa50ab542bafd4cd5ull },
        { 1024, 4, 1, Music::dense, false, 0xfd1199fa8537b681ull, 0xc689a744f996f8e5ull },
        { 256, 3, 2, Music::heldChord, false, 0xf28619d42f57ece1ull, 0xbc730484fde9f162ull },
        { 256, 3, 2, Music::sparse, false, 0x57978e66d525cc91ull, 0xb33cff6cb6d01f77ull },
        { 256, 3, 2, Music::dense, false, 0xc14f8adc85317375ull, 0x6c638c3891ff63f4ull },
        { 256, 1, 1, Music::dense, true, 0x9e128481b0002991ull, 0x3d37059f3e068a0ull },
        { 256, 2, 1, Music::dense, true, 0x1c4963aa76bebb11ull, 0x286e13f55cd13d5aull },
        { 31, 3, 2, Music::sparse, true, 0x3bad0b9a67b6225ull, 0x4bda7f8a4a360fdbull },
    };

    for (const auto& c : cases)
    {
        // The sample type is a template parameter, so the run-time flag has to choose between two
        // instantiations.
        const auto hashes = c.doubles ? Play<double> (c.block, c.quality, c.engineFactor, c.music)
                                      : Play<float> (c.block, c.quality, c.engineFactor, c.music);

        // Prints the actual result in the form of a table row, so it can be set beside the
        // expected one. std::hex comes after the decimal fields because it stays in force, and it
        // prints no leading zeros, so some hashes are shorter.
        std::ostringstream row;
        row << "{ " << c.block << ", " << c.quality << ", " << c.engineFactor << ", Music::"
            << (c.music == Music::heldChord ? "heldChord" : c.music == Music::sparse ? "sparse" : "dense")
            << ", " << (c.doubles ? "true" : "false") << std::hex << ", 0x" << hashes.output << "ull, 0x"
            << hashes.observed << "ull },";
        // Two separate checks, to tell apart what changed: a differing output with an equal
        // observed hash means the engine was called as before and the difference arose elsewhere.
        // Neither check is fatal, so the remaining cases still run and the demo engine is removed
        // at the end.
        EXPECT_EQ (hashes.output, c.output) << row.str();
        EXPECT_EQ (hashes.observed, c.observed) << row.str();
    }

    TestSupport::RemoveDemoEngine();
}
