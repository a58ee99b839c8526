/*
 * Checks how the host multiplies two oversampling factors, the processor's quality and the one the
 * engine asks for, and calls the engine's ProcessSample that many times per host sample. The
 * BiquadFilter tests work on the anti-alias section alone. The OversamplingTest cases drive a
 * whole processor: they set factors, run blocks, then read either the demo engine's counters or
 * the output buffer. Where the output must be predictable, a test module takes the engine's place
 * through a scoped swap, and SectionGain supplies the level to expect.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include "DemoEngineProbe.h"
#include "KxHost.h"
#include "KxModule.h"
#include "TestSupport.h"
#include "core/BiquadFilter.h"
#include "core/KxCore.h"
#include "core/KxpluginAudioProcessor.h"
#include <functional>

namespace
{
// Goes through the loaded engine's Dispatch, not SetModuleOversampling, so the request comes from
// the engine's side. The engine bound to the core must therefore understand the DemoEngineProbe
// opcode.
void RequestEngineFactor (KxpluginAudioProcessor& processor, int factor)
{
    processor.GetCore()->module->Dispatch (nullptr, DemoEngineProbe::requestOversampling, 0.0, factor, 0, 0, nullptr);
}

/** An in-process engine writing a cosine of a given frequency (Hz) to both channels of port 0. */
struct ToneModule : KxModule
{
    void ProcessSample() override
    {
        const double value = amplitude * std::cos (phase);
        host->SetAudioOutput (0, value, value);
        // The step uses the host's multiplied rate, so the tone keeps its frequency in Hz at every
        // factor: 36 kHz at 2 x 48 kHz moves on by 0.75 pi per call.
        phase += juce::MathConstants<double>::twoPi * frequency / host->sampleRate;
    }

    // Must be set before the first ProcessSample, which uses it unchecked; ScopedToneEngine does
    // so.
    KxHost* host = nullptr;
    double frequency = 0.0, amplitude = 1.0, phase = 0.0;
};

/** Runs the tone engine in place of the bound one while it lives. */
struct ScopedToneEngine
{
    explicit ScopedToneEngine (KxCore& core) : swap (core, tone) { tone.host = core.host.get(); }

    // Declared before the swap on purpose: members are destroyed in reverse order, so the swap
    // ends while the tone it refers to still exists.
    ToneModule tone;
    TestSupport::ScopedEngineSwap swap;
};

/** The anti-alias section's gain at a frequency, for a total factor, at a 48 kHz host rate. */
double SectionGain (double factor, double frequency)
{
    BiquadFilter section;
    section.SetLowPassForFactor (factor);
    // This is the unit delay, z to the power -1, at the given frequency. At factor 2 and 24 kHz
    // the angle is -pi/2.
    const auto z = std::polar (1.0, -juce::MathConstants<double>::twoPi * frequency / (factor * 48000.0));
    // The denominator starts with 1.0 in place of a0, which the coefficient test pins to exactly
    // 1. At factor 2 and 24 kHz this gives 0.5858 / 0.8284 = 0.7071, the -3 dB point.
    return std::abs ((section.b0 + section.b1 * z + section.b2 * z * z) / (1.0 + section.a1 * z + section.a2 * z * z));
}

// Gets its processor from EngineTest and adds a one-block run.
class OversamplingTest : public TestSupport::EngineTest
{
protected:
    float ProcessBlock (juce::MidiBuffer& midi, int numSamples)
    {
        // Cleared first, so a peak above zero can't be leftover buffer content. The value returned
        // is the largest over both channels.
        juce::AudioBuffer<float> buffer (2, numSamples);
        buffer.clear();
        processor->processBlock (buffer, midi);
        return buffer.getMagnitude (0, numSamples);
    }
};
}

TEST (BiquadFilter, LowPassCoefficientsForTheOversamplingFactors)
{
    struct Case { double factor; double b0, b1, b2, a1, a2; };
    // The values fit a second-order Butterworth low pass with its cut-off at the host's Nyquist
    // frequency, where K = tan (pi / (2 * factor)) and b0 = K² / (1 + sqrt (2) K + K²). At factor
    // 2, K is 1, so b0 = 1 / 3.4142 = 0.2928932 and a1 vanishes.
    const Case cases[] = {
        { 2.0, 0.2928932, 0.5857864, 0.2928932, 0.0, 0.1715729 },
        { 4.0, 0.0976311, 0.1952621, 0.0976311, -0.9428090, 0.3333333 },
    };

    for (const auto& c : cases)
    {
        BiquadFilter section;
        section.SetLowPassForFactor (c.factor);
        EXPECT_NEAR (section.b0, c.b0, 5e-8) << "factor " << c.factor;
        EXPECT_NEAR (section.b1, c.b1, 5e-8) << "factor " << c.factor;
        EXPECT_NEAR (section.b2, c.b2, 5e-8) << "factor " << c.factor;
        EXPECT_NEAR (section.a1, c.a1, 5e-8) << "factor " << c.factor;
        EXPECT_NEAR (section.a2, c.a2, 5e-8) << "factor " << c.factor;
        EXPECT_EQ (section.a0, 1.0);
    }
}

TEST (BiquadFilter, PassesDirectCurrentWithUnityGain)
{
    for (const double factor : { 2.0, 3.0, 4.0, 6.0, 8.0 })
    {
        BiquadFilter section;
        section.SetLowPassForFactor (factor);
        double y = 0.0;

        for (int i = 0; i < 2000; ++i)
            y = section.ProcessSample (0.7);

        // The last of 2000 outputs is taken, when the start-up transient has died away. The gain
        // left is (b0 + b1 + b2) / (1 + a1 + a2), which has to be 1 so that oversampling doesn't
        // change the level.
        EXPECT_NEAR (y, 0.7, 1e-9) << "factor " << factor;
    }
}

TEST (BiquadFilter, RejectsTheHostNyquistFrequency)
{
    // A tone at the host's Nyquist frequency, seen at the oversampled rate, is well attenuated.
    BiquadFilter section;
    section.SetLowPassForFactor (4.0);
    double peak = 0.0;

    for (int i = 0; i < 4000; ++i)
    {
        // At factor 4 the host's Nyquist frequency is an eighth of the oversampled rate, hence a
        // quarter of pi per sample.
        const double y = section.ProcessSample (std::cos (juce::MathConstants<double>::pi * 0.25 * i));

        // The first half is skipped, since the transient could exceed the steady peak.
        if (i > 2000)
            peak = std::max (peak, std::abs (y));
    }

    EXPECT_NEAR (peak, std::sqrt (0.5), 0.01) << "-3 dB at the cut-off";
}

TEST_F (OversamplingTest, QualityTimesEngineFactorCallsTheEngineThatOftenPerSample)
{
    processor->prepareToPlay (48000.0, 256);
    processor->SetOversamplingQuality (3);
    RequestEngineFactor (*processor, 2);

    EXPECT_EQ (processor->GetTotalFactor(), 6.0);
    EXPECT_EQ (processor->GetCore()->totalFactor, 6);
    EXPECT_EQ (processor->GetCore()->host->sampleRate, 6 * 48000.0);

    auto counters = TestSupport::ReadEngineCounters (*processor);
    EXPECT_EQ (counters.lastSampleRate, 6 * 48000.0);
    EXPECT_EQ (counters.lastBlockSize, 6 * 256);

    // Only the difference counts, so calls made before this block don't matter.
    const auto callsBefore = counters.processSampleCalls;
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 5);
    const float peak = ProcessBlock (midi, 256);

    counters = TestSupport::ReadEngineCounters (*processor);
    EXPECT_EQ (counters.processSampleCalls - callsBefore, 6 * 256);
    // The sample counter runs in engine calls, not host samples: 1536 after one block of 256.
    EXPECT_EQ (processor->GetCore()->host->sampleCounter, 6 * 256);
    EXPECT_GT (peak, 0.0f);
    EXPECT_TRUE (std::isfinite (peak));

    // The note is seen once, in the first sub-sample of its sample.
    ASSERT_EQ (counters.midiEventCount, 1);
    EXPECT_EQ (counters.midiEvents[0].sampleIndex, 5);
    // Sub-samples 30 to 35 belong to host sample 5; the note must arrive at 30 and not be repeated
    // in the other five.
    EXPECT_EQ (counters.midiEvents[0].sampleCounter, 6 * 5);
    EXPECT_FALSE (processor->GetCore()->isSubSample);
}

TEST_F (OversamplingTest, OutputAboveTheHostNyquistFrequencyIsAttenuatedBySections)
{
    // At 4 host samples a period, 480 samples hold 120 whole periods, so the RMS doesn't depend on
    // the phase at which the block starts.
    constexpr int blockSize = 480;
    constexpr double toneFrequency = 36000.0;   // above 24 kHz; aliases to 12 kHz, 4 host samples a period
    processor->prepareToPlay (48000.0, blockSize);

    for (const int factor : { 2, 3, 4 })
    {
        processor->SetOversamplingQuality (factor);
        ScopedToneEngine engine (*processor->GetCore());
        engine.tone.frequency = toneFrequency;

        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;

        for (int block = 0; block < 4; ++block)   // past the sections' transient
            processor->processBlock (buffer, midi);

        // A cosine of amplitude 1 has an RMS of 1 / sqrt (2); the section's gain and a level of
        // 0.2 scale it. At factor 3 the gain is 0.3162, so about 0.0447 is expected.
        const double expected = SectionGain (factor, toneFrequency) * 0.2 / std::sqrt (2.0);
        ASSERT_LT (SectionGain (factor, toneFrequency), 0.6) << "the tone lies in the stop band";
        EXPECT_NEAR (buffer.getRMSLevel (0, 0, blockSize), expected, expected * 0.02) << "factor " << factor;
        EXPECT_NEAR (buffer.getRMSLevel (1, 0, blockSize), expected, expected * 0.02) << "factor " << factor;
    }
}

TEST_F (OversamplingTest, PrepareAndFactorChangesLeaveNoRingingBehind)
{
    constexpr int blockSize = 64;
    using Change = std::function<void (KxpluginAudioProcessor&)>;
    struct Case { Change change; const char* what; };
    const Case cases[] = {
        { [] (auto& p) { p.prepareToPlay (48000.0, blockSize); }, "prepare" },
        { [] (auto& p) { p.SetOversamplingQuality (3); }, "quality change" },
        { [] (auto& p) { p.SetModuleOversampling (2); }, "engine factor change" },
    };

    for (const auto& c : cases)
    {
        // Each case starts again from a total of 2, so both factor changes really alter the total,
        // to 3 and to 4, while the prepare case repeats the same settings and must clear the
        // filters by itself.
        processor->prepareToPlay (48000.0, blockSize);
        processor->SetModuleOversampling (1);
        processor->SetOversamplingQuality (2);
        ScopedToneEngine engine (*processor->GetCore());
        engine.tone.frequency = 1000.0;

        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        processor->processBlock (buffer, midi);
        // Makes sure the sections hold signal; otherwise the silence below would prove nothing.
        ASSERT_GT (buffer.getMagnitude (0, blockSize), 0.1f);

        c.change (*processor);
        // From here the engine writes only zeros, so whatever still sounds would come from old
        // filter state. That is why the comparison with 0 is exact.
        engine.tone.amplitude = 0.0;
        processor->processBlock (buffer, midi);
        EXPECT_EQ (buffer.getMagnitude (0, 0, blockSize), 0.0f) << c.what;
        EXPECT_EQ (buffer.getMagnitude (1, 0, blockSize), 0.0f) << c.what;
    }
}

TEST_F (OversamplingTest, QualityAndEngineFactorStayWithinBounds)
{
    processor->prepareToPlay (48000.0, 64);
    TestSupport::CapturingLogger log;

    struct Case { int quality, engineFactor; double total; const char* what; };
    // The rows run in order on one processor, and each ends at a different total from the row
    // before (4, 1, 32, 6), so lastBlockSize is renewed every time: 256, 64, 2048, 384.
    const Case cases[] = {
        { 1000, 1, 4.0, "quality above 4" },
        { -7, 1, 1.0, "negative quality" },
        { 2, 1000, 2.0 * KxpluginAudioProcessor::maxModuleFactor, "engine factor above the bound" },
        { 3, 2, 6.0, "both within bounds" },
    };

    for (const auto& c : cases)
    {
        processor->SetOversamplingQuality (c.quality);
        RequestEngineFactor (*processor, c.engineFactor);
        EXPECT_EQ (processor->GetTotalFactor(), c.total) << c.what;
        EXPECT_EQ (TestSupport::ReadEngineCounters (*processor).lastBlockSize, (int) (64 * c.total)) << c.what;
    }

    EXPECT_TRUE (log.Contains ("Oversampling quality 1000 is outside 1..4; using 4"));
    // The text spells out 16 while the table uses maxModuleFactor; a new bound has to be changed
    // here too.
    EXPECT_TRUE (log.Contains ("Engine oversampling factor 1000 is above 16; using 16"));
}

TEST (OversamplingBlockSize, SaturatesInsteadOfOverflowing)
{
    constexpr int most = std::numeric_limits<int>::max();
    struct Case { int block; double factor; int expected; };
    // Negative blocks count as 0, and products beyond int stop at its maximum: most / 2 times 4 is
    // about 4.29e9, twice what an int holds.
    const Case cases[] = {
        { 512, 4.0, 2048 }, { 0, 4.0, 0 }, { -5, 2.0, 0 }, { most / 2, 4.0, most }, { most, 64.0, most },
    };

    for (const auto& c : cases)
        EXPECT_EQ (KxpluginAudioProcessor::GetEngineBlockSize (c.block, c.factor), c.expected)
            << c.block << " x " << c.factor;
}

TEST_F (OversamplingTest, SettersOnlyActWhenTheTotalChanges)
{
    processor->prepareToPlay (48000.0, 128);
    // Read after prepare, so the counts below cover the setters alone. The total then goes 1, 2,
    // 2, 1, 2, 2, and only the three real changes reach the engine.
    const int rateCalls = TestSupport::ReadEngineCounters (*processor).setSampleRateCalls;

    processor->SetOversamplingQuality (2);
    EXPECT_EQ (TestSupport::ReadEngineCounters (*processor).setSampleRateCalls, rateCalls + 1);

    processor->SetOversamplingQuality (2);
    EXPECT_EQ (TestSupport::ReadEngineCounters (*processor).setSampleRateCalls, rateCalls + 1) << "same quality: nothing";

    processor->SetOversamplingQuality (1);
    EXPECT_EQ (TestSupport::ReadEngineCounters (*processor).setSampleRateCalls, rateCalls + 2) << "back to 1x";

    RequestEngineFactor (*processor, 2);
    EXPECT_EQ (TestSupport::ReadEngineCounters (*processor).setSampleRateCalls, rateCalls + 3);
    RequestEngineFactor (*processor, 2);
    EXPECT_EQ (TestSupport::ReadEngineCounters (*processor).setSampleRateCalls, rateCalls + 3) << "same engine factor: nothing";
    EXPECT_EQ (processor->GetTotalFactor(), 2.0);
}

TEST_F (OversamplingTest, BeforePrepareOnlyTheEngineRequestSendsARate)
{
    // No prepareToPlay yet: the prepared block size is 0.
    const int rateCalls = TestSupport::ReadEngineCounters (*processor).setSampleRateCalls;

    processor->SetOversamplingQuality (2);
    EXPECT_EQ (TestSupport::ReadEngineCounters (*processor).setSampleRateCalls, rateCalls);
    // The host's rate follows the quality at once, although the engine hasn't been told.
    EXPECT_EQ (processor->GetCore()->host->sampleRate, 2 * 48000.0);

    RequestEngineFactor (*processor, 2);
    const auto counters = TestSupport::ReadEngineCounters (*processor);
    EXPECT_EQ (counters.setSampleRateCalls, rateCalls + 1);
    // The block size is 0 times the total factor, so an engine must cope with a rate that comes
    // with an empty block.
    EXPECT_EQ (counters.lastBlockSize, 0);
    EXPECT_EQ (counters.lastSampleRate, 4 * 48000.0);
}

TEST_F (OversamplingTest, FactorsBelowOneAreIgnored)
{
    processor->prepareToPlay (48000.0, 64);
    const int rateCalls = TestSupport::ReadEngineCounters (*processor).setSampleRateCalls;

    RequestEngineFactor (*processor, 0);
    RequestEngineFactor (*processor, -3);
    // Quality 0 leaves the total at 1, and an unchanged total sends no rate.
    processor->SetOversamplingQuality (0);

    EXPECT_EQ (processor->GetTotalFactor(), 1.0);
    EXPECT_EQ (TestSupport::ReadEngineCounters (*processor).setSampleRateCalls, rateCalls);
    EXPECT_EQ (processor->GetCore()->host->sampleRate, 48000.0);
}

TEST_F (OversamplingTest, PrepareAfterAQualityChangeUsesTheMultipliedRate)
{
    processor->SetOversamplingQuality (4);
    // The rate differs from the 48 kHz in use before prepare, so a multiple of the old rate would
    // show up: 176400 is expected, not 192000.
    processor->prepareToPlay (44100.0, 64);

    const auto counters = TestSupport::ReadEngineCounters (*processor);
    EXPECT_EQ (counters.lastSampleRate, 4 * 44100.0);
    EXPECT_EQ (counters.lastBlockSize, 4 * 64);
}

// Covers the double-precision processBlock overload, which must oversample just as the float one
// does.
TEST_F (OversamplingTest, DoubleBuffersGetTheSameNumberOfCalls)
{
    processor->prepareToPlay (48000.0, 64);
    processor->SetOversamplingQuality (2);
    const auto before = TestSupport::ReadEngineCounters (*processor).processSampleCalls;

    juce::AudioBuffer<double> buffer (2, 64);
    buffer.clear();
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 67, (juce::uint8) 100), 0);
    processor->processBlock (buffer, midi);

    EXPECT_EQ (TestSupport::ReadEngineCounters (*processor).processSampleCalls - before, 2 * 64);
    EXPECT_GT (buffer.getMagnitude (0, 64), 0.0);
}

TEST_F (OversamplingTest, AnEngineFactorRequestedInsideACallCountsAtOnce)
{
    constexpr int blockSize = 8;
    processor->prepareToPlay (48000.0, blockSize);
    processor->SetOversamplingQuality (2);

    // Asks for its own factor 2 in the first call of sample 3: the total goes from 2 to 4.
    struct RequestingModule : KxModule
    {
        void ProcessSample() override
        {
            // The index stays the same through all sub-samples of a host sample, so the calls add
            // up per host sample.
            const auto i = host->sampleIndex;
            ++calls[i];
            // Read before the request below, so in that call the flag still reflects the total of
            // 2.
            flagged[i] += core->isSubSample ? 1 : 0;

            if (i == 3 && calls[i] == 1)
                host->SetOversampling (2);
        }

        KxHost* host = nullptr;
        KxCore* core = nullptr;
        int calls[blockSize] {}, flagged[blockSize] {};
    } engine;

    // Both pointers are set before the swap, as ProcessSample uses them from its first call. The
    // engine is also declared before the swap and so outlives it.
    engine.core = processor->GetCore();
    engine.host = engine.core->host.get();
    const TestSupport::ScopedEngineSwap swap (*engine.core, engine);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    processor->processBlock (buffer, midi);

    // Sample 3 already gets 4 calls: its first call raises the total, and the loop must look at
    // the total again before it decides that the sample is finished. A factor read once per sample
    // would give 2 there.
    const int expected[blockSize] = { 2, 2, 2, 4, 4, 4, 4, 4 };

    for (int i = 0; i < blockSize; ++i)
    {
        EXPECT_EQ (engine.calls[i], expected[i]) << "sample " << i;
        EXPECT_EQ (engine.flagged[i], expected[i] - 1) << "sample " << i << ": all calls but the last are sub-samples";
    }

    EXPECT_EQ (processor->GetTotalFactor(), 4.0);
}
