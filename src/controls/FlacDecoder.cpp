/*
 * Runs libFLAC's stream decoder over an input stream and collects the samples as floats. The
 * library calls the functions below with a shared Decoding as their data: Read feeds it bytes,
 * Metadata sets the channel count and limits from the stream header, and Write then appends each
 * frame. DecodeFlac finally judges the collected state and trims the buffer.
 */
#include "FlacDecoder.h"

#include <FLAC/stream_decoder.h>

namespace
{
struct Decoding
{
    juce::InputStream& in;
    juce::AudioBuffer<float>& samples;
    juce::int64 maxSamples;
    int maxFrames = 0;   // per channel, once the stream header gives the channels
    int length = 0;
    int channels = 0;
    double rate = 0.0;
    bool tooLong = false;
};

FLAC__StreamDecoderReadStatus Read (const FLAC__StreamDecoder*, FLAC__byte buffer[], size_t* bytes, void* data)
{
    auto& d = *static_cast<Decoding*> (data);
    const auto got = d.in.read (buffer, (int) juce::jmin (*bytes, (size_t) std::numeric_limits<int>::max()));

    if (got <= 0)
    {
        *bytes = 0;
        return FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
    }

    *bytes = (size_t) got;
    return FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
}

FLAC__StreamDecoderWriteStatus Write (const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                      const FLAC__int32* const buffer[], void* data)
{
    auto& d = *static_cast<Decoding*> (data);
    const int frameChannels = (int) frame->header.channels;
    const int count = (int) frame->header.blocksize;
    const int bits = (int) frame->header.bits_per_sample;

    // Until Metadata has set the channels, frames are passed over. The bit range also keeps the
    // shift below valid. Continuing lets later frames still be decoded.
    if (d.channels <= 0 || frameChannels <= 0 || count <= 0 || bits < 4 || bits > 32)
        return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;

    // Comparing with the room left avoids the overflow that length + count could cause.
    if (count > d.maxFrames - d.length)
    {
        d.tooLong = true;
        return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
    }

    // At least doubles the buffer so that long streams are not copied for each frame: with 4096
    // held and full, a block of 4096 gives 8192, and the next one 16384, capped at maxFrames. The
    // samples already written are kept.
    if (d.length + count > d.samples.getNumSamples())
        d.samples.setSize (d.channels, juce::jmin (d.maxFrames, juce::jmax (d.length + count, d.samples.getNumSamples() * 2)),
                           true, false, true);

    // Full scale maps to -1: at 16 bits the factor is 1 / 32768. The unsigned 1 keeps the shift by
    // 31 valid at 32 bits.
    const float scale = 1.0f / (float) (1u << (bits - 1));

    for (int c = 0; c < d.channels; ++c)
    {
        const auto* src = buffer[juce::jmin (c, frameChannels - 1)];
        auto* dest = d.samples.getWritePointer (c, d.length);

        for (int i = 0; i < count; ++i)
            dest[i] = (float) src[i] * scale;
    }

    d.length += count;
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

void Metadata (const FLAC__StreamDecoder*, const FLAC__StreamMetadata* metadata, void* data)
{
    auto& d = *static_cast<Decoding*> (data);

    // Only the first header counts, so the channel count and the limit stay fixed while frames are
    // being appended.
    if (metadata->type == FLAC__METADATA_TYPE_STREAMINFO && d.channels == 0)
    {
        d.channels = (int) metadata->data.stream_info.channels;
        d.rate = (double) metadata->data.stream_info.sample_rate;
        d.maxFrames = (int) juce::jmin<juce::int64> (std::numeric_limits<int>::max(), d.maxSamples / d.channels);
        d.samples.setSize (d.channels, 0);
    }
}

// libFLAC requires an error callback; doing nothing in it lets decoding go on after a damaged
// frame.
void Error (const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void*) {}
}

bool DecodeFlac (juce::InputStream& in, juce::AudioBuffer<float>& samples, double& sampleRate, juce::int64 maxSamples)
{
    auto* decoder = FLAC__stream_decoder_new();

    if (decoder == nullptr)
        return false;

    Decoding d { in, samples, maxSamples };

    if (FLAC__stream_decoder_init_stream (decoder, Read, nullptr, nullptr, nullptr, nullptr, Write, Metadata, Error, &d)
        == FLAC__STREAM_DECODER_INIT_STATUS_OK)
        FLAC__stream_decoder_process_until_end_of_stream (decoder);

    // The processing result is not consulted: a stream that breaks off still yields the frames
    // decoded so far, unless the length limit was hit.
    FLAC__stream_decoder_finish (decoder);
    FLAC__stream_decoder_delete (decoder);

    if (d.channels <= 0 || d.length <= 0 || d.tooLong || ! (d.rate > 0.0))
        return false;

    // Cuts off the spare capacity left by the doubling. On failure sampleRate stays untouched, but
    // samples may already have been resized.
    samples.setSize (d.channels, d.length, true, false, true);
    sampleRate = d.rate;
    return true;
}
