#pragma once

// Sounds for the sound tests: WAV bytes and files made in memory.

#include <juce_audio_formats/juce_audio_formats.h>
#include <cmath>

namespace SoundTestData
{
/** A ramp per channel (channel c at sample i: (i % 1000) / 1000 + c / 10) as 16-bit WAV. */
inline juce::MemoryBlock MakeWav (double rate, int channels, int samples, const juce::StringPairArray& metadata = {})
{
    juce::AudioBuffer<float> buffer (channels, samples);

    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i)
            buffer.setSample (c, i, (float) (i % 1000) / 2000.0f + (float) c / 10.0f);

    juce::MemoryBlock bytes;
    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (new juce::MemoryOutputStream (bytes, false), rate, (unsigned int) channels, 16, metadata, 0));
        writer->writeFromAudioSampleBuffer (buffer, 0, samples);
    }
    return bytes;
}

inline juce::File WriteWavFile (const juce::File& file, double rate, int channels, int samples)
{
    const auto bytes = MakeWav (rate, channels, samples);
    file.replaceWithData (bytes.getData(), bytes.getSize());
    return file;
}
}
