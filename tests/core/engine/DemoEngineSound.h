#pragma once

// Listening to the demo engine: a note rendered through the processor, and measures of it.

#include <cmath>
#include <limits>
#include <vector>

#include "KxModule.h"
#include "KxModuleOpcode.h"
#include "core/KxCore.h"
#include "core/KxpluginAudioProcessor.h"

namespace DemoEngineSound
{
/** The left output of a note (A4) held for holdSamples, then released, from silence. */
inline std::vector<float> PlayNote (KxpluginAudioProcessor& processor, int holdSamples, int totalSamples)
{
    processor.GetCore()->module->Dispatch (nullptr, KxModuleOpcode::Panic, 0.0, 0, 0, 0, nullptr);
    std::vector<float> out;
    constexpr int blockSize = 512;

    for (int start = 0; start < totalSamples; start += blockSize)
    {
        juce::MidiBuffer midi;

        if (start == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, 69, (juce::uint8) 100), 0);

        if (holdSamples >= start && holdSamples < start + blockSize)
            midi.addEvent (juce::MidiMessage::noteOff (1, 69), holdSamples - start);

        juce::AudioBuffer<float> buffer (2, blockSize);
        buffer.clear();
        processor.processBlock (buffer, midi);
        out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + blockSize);
    }

    return out;
}

/** The left output of a held note (A4) from silence. */
inline std::vector<float> PlayHeldNote (KxpluginAudioProcessor& processor, int totalSamples)
{
    return PlayNote (processor, std::numeric_limits<int>::max(), totalSamples);
}

inline double Rms (const std::vector<float>& samples, int from, int to)
{
    double sum = 0.0;

    for (int i = from; i < to; ++i)
        sum += (double) samples[(size_t) i] * samples[(size_t) i];

    return std::sqrt (sum / (to - from));
}

/** The mean absolute difference between two renderings of the same length. */
inline double Difference (const std::vector<float>& a, const std::vector<float>& b)
{
    double sum = 0.0;

    for (size_t i = 0; i < a.size(); ++i)
        sum += std::abs ((double) a[i] - b[i]);

    return sum / (double) a.size();
}
}
