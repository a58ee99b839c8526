/*
 * Builds a table of in-memory WAV, RF64 and AIFF files together with the load result expected of
 * each. DamagedSounds writes one valid file per format, finds a chunk by its tag, adds the field's
 * place within that chunk, and overwrites the field with PutLe for the little-endian WAV family or
 * PutBe for big-endian AIFF. Each block of cases starts from a fresh copy of the valid bytes, but
 * the three RF64 cases patch one copy in turn, so their order matters.
 */
#pragma once

// Sounds with damaged headers, made by patching small written files: each case names the field it
// changes and whether the sound still loads, and with how many samples.

#include <juce_audio_formats/juce_audio_formats.h>
#include <algorithm>
#include <vector>

#include "SoundTestData.h"

namespace SoundTestData
{
/** Offset of the first chunk with that tag, or -1. */
inline int FindTag (const juce::MemoryBlock& bytes, const char* tag)
{
    const auto* start = static_cast<const char*> (bytes.getData());
    // Compares raw bytes from the start rather than walking the chunks, so the first match wins
    // wherever it lies. The tag must have at least four characters.
    const auto* found = std::search (start, start + bytes.getSize(), tag, tag + 4);
    return found == start + bytes.getSize() ? -1 : (int) (found - start);
}

// Overwrites bytes in place, lowest byte first, and never grows the block, so at + size must lie
// within it. The value 12 in two bytes becomes 0c 00.
inline void PutLe (juce::MemoryBlock& bytes, int at, juce::uint64 value, int size)
{
    for (int i = 0; i < size; ++i)
        bytes[(size_t) (at + i)] = (char) ((value >> (8 * i)) & 0xff);
}

// As PutLe but highest byte first: 0x7ffffff0 in four bytes is written 7f ff ff f0.
inline void PutBe (juce::MemoryBlock& bytes, int at, juce::uint64 value, int size)
{
    for (int i = 0; i < size; ++i)
        bytes[(size_t) (at + i)] = (char) ((value >> (8 * (size - 1 - i))) & 0xff);
}

inline juce::MemoryBlock MakeAiff (int frames)
{
    juce::MemoryBlock aiff;
    juce::AiffAudioFormat format;
    // The writer takes over the stream, which writes into aiff; that block is declared first so
    // that it outlives both.
    std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (new juce::MemoryOutputStream (aiff, false),
                                                                             48000.0, 1, 16, {}, 0));
    juce::AudioBuffer<float> tone (1, frames);
    tone.clear();
    writer->writeFromAudioSampleBuffer (tone, 0, frames);
    // Destroying the writer completes the header and lets the stream trim the block to the bytes
    // written, so it has to happen before aiff is returned.
    writer.reset();
    return aiff;
}

struct DamagedSound
{
    const char* what;
    juce::MemoryBlock bytes;
    bool loads;
    // Zero in the cases that do not load.
    int length;   // samples at 48 kHz when it loads
};

/** Mono 16-bit sounds at 48 kHz, as written and damaged. */
inline std::vector<DamagedSound> DamagedSounds()
{
    std::vector<DamagedSound> cases;
    const auto wav = MakeWav (48000.0, 1, 1000);
    // Points past the tag and the size field, at the chunk's contents, whereas data below points
    // at the tag itself.
    const int fmt = FindTag (wav, "fmt ") + 8;
    const int data = FindTag (wav, "data");

    cases.push_back ({ "WAV as written", wav, true, 1000 });

    {
        // A 108-byte file claiming 4 GB of samples: only the 32 it holds.
        auto bytes = wav;
        PutLe (bytes, data + 4, 0xfffffff0u, 4);
        // Keeps the chunk's 8-byte header and 64 bytes of samples, which is 32 samples of 2 bytes.
        bytes.setSize ((size_t) data + 8 + 64);
        cases.push_back ({ "WAV declaring 4 GB of data", bytes, true, 32 });
    }
    {
        auto bytes = wav;
        PutLe (bytes, fmt + 2, 0xffff, 2);
        cases.push_back ({ "WAV of 65535 channels", bytes, false, 0 });
    }
    {
        auto bytes = wav;
        PutLe (bytes, fmt + 2, 0, 2);
        cases.push_back ({ "WAV of no channels", bytes, false, 0 });
    }
    {
        auto bytes = wav;
        // The bits per sample are the last field of the 16-byte format contents, at offset 14.
        PutLe (bytes, fmt + 14, 12, 2);
        cases.push_back ({ "WAV of 12-bit samples", bytes, false, 0 });
    }
    {
        auto bytes = wav;
        // The rate field follows the format code and channel count; these bits read as a signed
        // 32-bit number give -2147483648.
        PutLe (bytes, fmt + 4, 0x80000000u, 4);
        cases.push_back ({ "WAV at a negative rate", bytes, false, 0 });
    }
    {
        // The space JUCE reserves for an RF64 header, turned into one.
        const int junk = FindTag (wav, "JUNK");
        auto bytes = wav;
        bytes.copyFrom ("RF64", 0, 4);
        bytes.copyFrom ("ds64", junk, 4);
        // The 64-bit file size leaves out the first 8 bytes, as the RIFF size does. The data size
        // comes next, at junk + 16: 1000 samples of 2 bytes make 2000.
        PutLe (bytes, junk + 8, bytes.getSize() - 8, 8);
        PutLe (bytes, junk + 16, 2000, 8);
        cases.push_back ({ "RF64 as made", bytes, true, 1000 });

        PutLe (bytes, junk + 16, 0x7fffffffffffffffull, 8);
        cases.push_back ({ "RF64 declaring 2^63 bytes of data", bytes, false, 0 });

        // As a signed 64-bit number this is -16.
        PutLe (bytes, junk + 16, 0xfffffffffffffff0ull, 8);
        cases.push_back ({ "RF64 declaring a negative data length", bytes, false, 0 });
    }

    const auto aiff = MakeAiff (500);
    const int comm = FindTag (aiff, "COMM") + 8;
    const int ssnd = FindTag (aiff, "SSND");

    cases.push_back ({ "AIFF as written", aiff, true, 500 });
    {
        auto bytes = aiff;
        // The frame count follows the 2-byte channel count; as a signed number this one is -16.
        PutBe (bytes, comm + 2, 0xfffffff0u, 4);
        cases.push_back ({ "AIFF of a negative frame count", bytes, false, 0 });
    }
    {
        auto bytes = aiff;
        // The offset field comes right after the tag and the chunk size.
        PutBe (bytes, ssnd + 8, 0x7ffffff0u, 4);
        cases.push_back ({ "AIFF data offset far outside its chunk", bytes, false, 0 });
    }
    {
        auto bytes = aiff;
        PutBe (bytes, comm + 2, 0x7fffffffu, 4);
        // The chunk size is raised along with the frame count, so neither field reveals the real
        // length; the 500 frames expected are those the file holds.
        PutBe (bytes, ssnd + 4, 0x7fffffffu, 4);
        cases.push_back ({ "AIFF declaring 2^31 frames", bytes, true, 500 });
    }
    return cases;
}
}
