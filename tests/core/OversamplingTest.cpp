#include <gtest/gtest.h>

#include <cmath>
#include "DemoEngineProbe.h"
#include "KxHost.h"
#include "KxModule.h"
#include "TestSupport.h"
#include "core/BiquadFilter.h"
#include "core/KxpluginAudioProcessor.h"

namespace
{
void RequestEngineFactor (KxpluginAudioProcessor& processor, int factor)
{
    processor.GetCore()->module->Dispatch (nullptr, DemoEngineProbe::requestOversampling, 0.0, factor, 0, 0, nullptr);
}

class OversamplingTest : public TestSupport::EngineTest
{
protected:
    float ProcessBlock (juce::MidiBuffer& midi, int numSamples)
    {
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
        const double y = section.ProcessSample (std::cos (juce::MathConstants<double>::pi * 0.25 * i));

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

    const auto callsBefore = counters.processSampleCalls;
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 5);
    const float peak = ProcessBlock (midi, 256);

    counters = TestSupport::ReadEngineCounters (*processor);
    EXPECT_EQ (counters.processSampleCalls - callsBefore, 6 * 256);
    EXPECT_EQ (processor->GetCore()->host->sampleCounter, 6 * 256);
    EXPECT_GT (peak, 0.0f);
    EXPECT_TRUE (std::isfinite (peak));

    // The note is seen once, in the first sub-sample of its sample.
    ASSERT_EQ (counters.midiEventCount, 1);
    EXPECT_EQ (counters.midiEvents[0].sampleIndex, 5);
    EXPECT_EQ (counters.midiEvents[0].sampleCounter, 6 * 5);
    EXPECT_FALSE (processor->GetCore()->isSubSample);
}

TEST_F (OversamplingTest, SettersOnlyActWhenTheTotalChanges)
{
    processor->prepareToPlay (48000.0, 128);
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
    EXPECT_EQ (processor->GetCore()->host->sampleRate, 2 * 48000.0);

    RequestEngineFactor (*processor, 2);
    const auto counters = TestSupport::ReadEngineCounters (*processor);
    EXPECT_EQ (counters.setSampleRateCalls, rateCalls + 1);
    EXPECT_EQ (counters.lastBlockSize, 0);
    EXPECT_EQ (counters.lastSampleRate, 4 * 48000.0);
}

TEST_F (OversamplingTest, FactorsBelowOneAreIgnored)
{
    processor->prepareToPlay (48000.0, 64);
    const int rateCalls = TestSupport::ReadEngineCounters (*processor).setSampleRateCalls;

    RequestEngineFactor (*processor, 0);
    RequestEngineFactor (*processor, -3);
    processor->SetOversamplingQuality (0);

    EXPECT_EQ (processor->GetTotalFactor(), 1.0);
    EXPECT_EQ (TestSupport::ReadEngineCounters (*processor).setSampleRateCalls, rateCalls);
    EXPECT_EQ (processor->GetCore()->host->sampleRate, 48000.0);
}

TEST_F (OversamplingTest, PrepareAfterAQualityChangeUsesTheMultipliedRate)
{
    processor->SetOversamplingQuality (4);
    processor->prepareToPlay (44100.0, 64);

    const auto counters = TestSupport::ReadEngineCounters (*processor);
    EXPECT_EQ (counters.lastSampleRate, 4 * 44100.0);
    EXPECT_EQ (counters.lastBlockSize, 4 * 64);
}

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
