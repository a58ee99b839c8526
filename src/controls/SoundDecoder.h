#pragma once

#include <juce_audio_formats/juce_audio_formats.h>
#include <memory>

/** A sound decoded whole into memory, shared read-only by the player and the view's thumbnail. */
struct DecodedSound
{
    std::shared_ptr<const juce::AudioBuffer<float>> samples;
    double sampleRate = 0.0;
    juce::StringPairArray metadata;
};

/** A reader over decoded samples, which reads past their end as zeros like JUCE's file readers: a
    decoded sound plays through juce::AudioFormatReaderSource as its file did, and thumbnails read
    these samples, never the sound's bytes. */
class DecodedSamplesReader : public juce::AudioFormatReader
{
public:
    DecodedSamplesReader (std::shared_ptr<const juce::AudioBuffer<float>> samples, double rate);

    bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override;

private:
    std::shared_ptr<const juce::AudioBuffer<float>> samples;
};

namespace SoundDecoder
{
/** The most samples, over all channels, one sound decodes to: 256 MiB of floats. */
constexpr juce::int64 maxSamples = (juce::int64) 1 << 26;
/** The largest sound file read: more than any sound within maxSamples needs. */
constexpr juce::int64 maxFileBytes = (juce::int64) 1 << 30;
/** The most sample frames one byte of Vorbis can decode to (a packet of at least a byte yields at
    most half the longest block): what an Ogg file may hold, whatever its last page claims. */
constexpr juce::int64 maxVorbisFramesPerByte = 4096;

/** Decodes WAV, AIFF, FLAC or Ogg Vorbis bytes. WAV and AIFF headers are checked before JUCE's
    readers see them and read only as far as the bytes go; FLAC goes through our own decoder.
    False, with a log line, for bytes that are refused or decode to more than maxSamples. */
bool Decode (const void* data, size_t size, DecodedSound& sound);
}
