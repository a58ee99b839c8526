#pragma once

#include <juce_audio_utils/juce_audio_utils.h>
#include <vector>

/** The waveform summaries of the sound views, kept between runs in one file.

    The file is JUCE's thumbnail-cache stream: the bytes "ThmC", a signed 32-bit entry count, then
    per entry a signed 64-bit key, a signed 64-bit data length and that many bytes in the form
    juce::AudioThumbnail::saveTo writes; all integers little-endian. Reading checks every entry's
    thumbnail header against its data before JUCE sees it, because JUCE sizes its tables from that
    header: an entry that fails is dropped and the others are kept.

    Threads: the cache's own lock guards the entries; loading and saving run on the thread that
    creates and deletes the owner. */
class ThumbnailCache : public juce::AudioThumbnailCache
{
public:
    static constexpr int maxEntries = 1000;
    static constexpr juce::int32 magic = 0x436D6854;   // "ThmC"
    /** Bytes before the points in juce::AudioThumbnail::saveTo's form. */
    static constexpr int thumbnailHeaderSize = 52;
    static constexpr int maxChannels = 64;

    struct Entry
    {
        juce::int64 key = 0;
        juce::MemoryBlock data;
    };

    /** What a read of the file found. */
    struct ReadResult
    {
        bool recognised = false;        // the stream began with the magic
        std::vector<Entry> entries;     // the entries that passed the check, in file order
        int dropped = 0;                // entries that failed it
    };

    ThumbnailCache() : juce::AudioThumbnailCache (maxEntries) {}

    /** Reads the first min(count, 1000) entries while the stream has bytes; a negative data length
        reads to the end, a short one keeps what is there (and then usually fails the check). */
    static ReadResult ReadEntries (juce::InputStream& in);

    /** Whether the bytes are a thumbnail that juce::AudioThumbnail::loadFrom can take safely: its
        magic, a positive point size and sample rate, 1..64 channels, sample counts that agree,
        and at least two bytes per point and channel after the header. */
    static bool IsValidThumbnail (const void* data, size_t size);

    /** Replaces the cache with the good entries of the stream; false (cache unchanged) when the
        stream does not begin with the magic. */
    bool LoadFrom (juce::InputStream& in, int* dropped = nullptr);
    /** LoadFrom on the file; false when it is missing or unreadable. */
    bool LoadFromFile (const juce::File& file, int* dropped = nullptr);
    /** Writes the whole cache to a temporary file beside the target and renames it over the target,
        creating the folder first; false when that fails (the old file then stays as it was). */
    bool SaveToFile (const juce::File& file);

    /** The key of a sound file: its full path, size and modification time. */
    static juce::int64 KeyForFile (const juce::File& file);
    /** The key of a sound given as bytes: a 64-bit hash of the bytes. */
    static juce::int64 KeyForBytes (const void* data, size_t size);
    /** The key of a module resource: the hash of its id as 32 hexadecimal digits, below 2^31 - 1. */
    static juce::int64 KeyForResource (const juce::Uuid& id);
};
