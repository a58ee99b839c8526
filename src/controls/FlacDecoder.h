#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** Decodes a whole FLAC stream into memory. JUCE's FLAC reader takes the stream header's channel
    count as the count of every frame and, seeking in a damaged file, reads samples through a
    stray pointer; this decoder reads each frame by its own channel count (a missing channel
    repeats the frame's last one) and never seeks. Damaged frames are skipped. False when the
    stream has no header, no frames, or more than maxSamples samples over all its channels (the
    buffer grows with the frames decoded, never with what a header claims). */
bool DecodeFlac (juce::InputStream& in, juce::AudioBuffer<float>& samples, double& sampleRate, juce::int64 maxSamples);
