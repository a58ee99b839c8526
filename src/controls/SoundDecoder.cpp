/*
 * Turns a sound's bytes into one float buffer in memory, and serves such a buffer back through
 * JUCE's reader interface. Decode asks SoundFileCheck what the bytes are, then gives WAV, AIFF and
 * Ogg to a JUCE reader and FLAC to DecodeFlac. For the JUCE readers, a frame limit worked out from
 * the bytes caps the length the header claims. The result is written only once the samples have
 * been read, so a refused sound leaves the caller's DecodedSound empty.
 */
#include "SoundDecoder.h"

#include "FlacDecoder.h"
#include "SoundFileCheck.h"

// The base class gets no stream because the samples are already in memory. They must not be null:
// the body reads their size at once.
DecodedSamplesReader::DecodedSamplesReader (std::shared_ptr<const juce::AudioBuffer<float>> shared, double rate)
    : juce::AudioFormatReader (nullptr, "KxSound samples"), samples (std::move (shared))
{
    sampleRate = rate;
    bitsPerSample = 32;
    // Tells callers that the int channel pointers passed to readSamples really hold floats, which
    // the cast there relies on.
    usesFloatingPointData = true;
    numChannels = (unsigned int) samples->getNumChannels();
    lengthInSamples = samples->getNumSamples();
}

// Clears the whole requested span, then copies the part that overlaps the sound. With 100 samples
// held, a request for 20 from 90 gives first 90 and last 100, so 10 are copied and 10 stay zero. A
// request from -5 starts copying at dest + 5.
bool DecodedSamplesReader::readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                                        juce::int64 startSampleInFile, int numSamples)
{
    const auto first = juce::jlimit<juce::int64> (0, lengthInSamples, startSampleInFile);
    const auto last = juce::jlimit<juce::int64> (0, lengthInSamples, startSampleInFile + numSamples);

    for (int c = 0; c < numDestChannels; ++c)
    {
        // A null entry is a channel the caller does not want.
        if (destChannels[c] == nullptr)
            continue;

        auto* dest = reinterpret_cast<float*> (destChannels[c]) + startOffsetInDestBuffer;
        juce::FloatVectorOperations::clear (dest, numSamples);

        if (c < (int) numChannels && last > first)
            juce::FloatVectorOperations::copy (dest + (first - startSampleInFile), samples->getReadPointer (c, (int) first),
                                               (int) (last - first));
    }

    return true;
}

namespace SoundDecoder
{
namespace
{
bool Refuse (const juce::String& why)
{
    juce::Logger::writeToLog ("KxSound refused a sound: " + why);
    return false;
}

/** Reads the reader's first frames whole, as floats. */
bool ReadWhole (juce::AudioFormatReader& reader, juce::int64 frames, DecodedSound& sound)
{
    const int channels = (int) reader.numChannels;

    // The reader parsed the header itself, so its numbers are tested again before they size a
    // buffer. The negated comparison also catches a NaN rate.
    if (channels < 1 || channels > SoundFileCheck::maxChannels || ! (reader.sampleRate > 0.0) || frames < 0)
        return Refuse ("a header the reader took differently from its check");

    // Dividing the limit avoids an overflowing product: two channels may have 67108864 / 2 =
    // 33554432 frames. It also keeps frames within the int casts below.
    if (frames > maxSamples / channels)
        return Refuse (juce::String (frames) + " frames of " + juce::String (channels) + " channels is too long");

    auto samples = std::make_shared<juce::AudioBuffer<float>> (channels, (int) frames);
    samples->clear();
    reader.lengthInSamples = frames;

    // A sound of no frames is accepted and gives an empty buffer.
    if (frames > 0 && ! reader.read (samples->getArrayOfWritePointers(), channels, 0, (int) frames))
        return Refuse ("samples that do not read");

    sound.samples = std::move (samples);
    sound.sampleRate = reader.sampleRate;
    sound.metadata = reader.metadataValues;
    return true;
}

bool DecodeWithReader (juce::AudioFormat& format, const void* data, size_t size, juce::int64 framesHeld, DecodedSound& sound)
{
    // The stream refers to data without copying it, so data must outlive the reader, which ends
    // with this function. The final true has the stream deleted if opening fails.
    std::unique_ptr<juce::AudioFormatReader> reader (
        format.createReaderFor (new juce::MemoryInputStream (data, size, false), true));

    if (reader == nullptr)
        return Refuse ("bytes the " + format.getFormatName() + " reader cannot open");

    return ReadWhole (*reader, juce::jlimit<juce::int64> (0, framesHeld, reader->lengthInSamples), sound);
}
}

bool Decode (const void* data, size_t size, DecodedSound& sound)
{
    sound = {};

    if (data == nullptr || size == 0)
        return false;

    const auto facts = SoundFileCheck::Check (data, size);

    switch (facts.kind)
    {
        case SoundFileCheck::Kind::wav:
        {
            juce::WavAudioFormat format;
            return DecodeWithReader (format, data, size, facts.frames, sound);
        }
        case SoundFileCheck::Kind::aiff:
        {
            juce::AiffAudioFormat format;
            return DecodeWithReader (format, data, size, facts.frames, sound);
        }
        case SoundFileCheck::Kind::ogg:
        {
            juce::OggVorbisAudioFormat format;
            // The size is capped before the multiplication, so the product stays within 2^30 *
            // 4096 = 2^42.
            const auto held = (juce::int64) juce::jmin<size_t> (size, (size_t) maxFileBytes) * maxVorbisFramesPerByte;
            return DecodeWithReader (format, data, size, held, sound);
        }
        case SoundFileCheck::Kind::flac:
        {
            juce::MemoryInputStream in (data, size, false);
            auto samples = std::make_shared<juce::AudioBuffer<float>>();
            double rate = 0.0;

            if (! DecodeFlac (in, *samples, rate, maxSamples))
                return Refuse ("a FLAC stream that does not decode, or decodes too long");

            // DecodeFlac gives back samples and a rate only, so the metadata stays empty for FLAC.
            sound.samples = std::move (samples);
            sound.sampleRate = rate;
            return true;
        }
        case SoundFileCheck::Kind::none:
        default:
            return Refuse (facts.refusal);
    }
}
}
