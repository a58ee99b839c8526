/*
 * Loads, filters and saves stored waveform thumbnails, and makes the keys they are found by.
 * LoadFromFile opens a stream for LoadFrom, where ReadEntries splits it into entries and
 * IsValidThumbnail judges each one. The entries that pass are written to a fresh stream in memory,
 * and that stream is what JUCE's readFromStream gets. Saving has no such filter: it writes what
 * the cache holds.
 */
#include "ThumbnailCache.h"

#include <cstring>

#include "core/SharedHelpers.h"

namespace
{
juce::int32 ReadLE32 (const juce::uint8* p)
{
    return (juce::int32) juce::ByteOrder::littleEndianInt (p);
}

juce::int64 ReadLE64 (const juce::uint8* p)
{
    return (juce::int64) juce::ByteOrder::littleEndianInt64 (p);
}
}

ThumbnailCache::ReadResult ThumbnailCache::ReadEntries (juce::InputStream& in)
{
    ReadResult result;

    if (in.readInt() != magic)
        return result;

    result.recognised = true;
    // A negative count becomes 0 and 5000 becomes 1000. The loop also stops when the stream runs
    // out, so a count that is too high does no harm.
    const int count = juce::jlimit (0, maxEntries, in.readInt());

    for (int i = 0; i < count && ! in.isExhausted(); ++i)
    {
        Entry entry;
        entry.key = in.readInt64();
        const auto length = in.readInt64();

        // Never more than the stream still holds, whatever the length claims.
        in.readIntoMemoryBlock (entry.data, length < 0 ? (ssize_t) -1 : (ssize_t) juce::jmin<juce::int64> (length, std::numeric_limits<ssize_t>::max()));

        if (IsValidThumbnail (entry.data.getData(), entry.data.getSize()))
            result.entries.push_back (std::move (entry));
        else
            ++result.dropped;
    }

    return result;
}

bool ThumbnailCache::IsValidThumbnail (const void* data, size_t size)
{
    // The size test comes first because the fields read below reach up to byte 36 of the header.
    if (data == nullptr || size < (size_t) thumbnailHeaderSize)
        return false;

    const auto* p = static_cast<const juce::uint8*> (data);

    if (std::memcmp (p, "jatm", 4) != 0)
        return false;

    // JUCE's streams write these fields little-endian.
    const auto samplesPerPoint = ReadLE32 (p + 4);
    const auto totalSamples = ReadLE64 (p + 8);
    const auto finishedSamples = ReadLE64 (p + 16);
    const auto points = ReadLE32 (p + 24);
    const auto channels = ReadLE32 (p + 28);
    const auto sampleRate = ReadLE32 (p + 32);

    if (samplesPerPoint <= 0 || sampleRate <= 0 || points < 0)
        return false;

    if (channels < 1 || channels > maxChannels)
        return false;

    if (totalSamples < 0 || finishedSamples < 0 || finishedSamples > totalSamples)
        return false;

    // In 64 bits the product cannot overflow, being below 2^31 * 64 * 2 = 2^38. For example, 1000
    // points in 2 channels need 4000 bytes after the header, so 4052 in all.
    return (juce::uint64) points * (juce::uint64) channels * 2u <= (juce::uint64) (size - (size_t) thumbnailHeaderSize);
}

bool ThumbnailCache::LoadFrom (juce::InputStream& in, int* dropped)
{
    auto result = ReadEntries (in);

    // Set before the early return, so the caller gets 0 when the stream is not recognised.
    if (dropped != nullptr)
        *dropped = result.dropped;

    if (! result.recognised)
        return false;

    // Only checked entries reach JUCE's reader, in its own stream form.
    juce::MemoryOutputStream clean;
    clean.writeInt (magic);
    // The count is that of the entries kept, not the one the original stream claimed.
    clean.writeInt ((int) result.entries.size());

    for (auto& entry : result.entries)
    {
        clean.writeInt64 (entry.key);
        clean.writeInt64 ((juce::int64) entry.data.getSize());
        clean.write (entry.data.getData(), entry.data.getSize());
    }

    // Reads straight from clean's memory without a copy, so clean must live until readFromStream
    // returns.
    juce::MemoryInputStream source (clean.getData(), clean.getDataSize(), false);
    return readFromStream (source);
}

bool ThumbnailCache::LoadFromFile (const juce::File& file, int* dropped)
{
    if (! file.existsAsFile())
        return false;

    juce::FileInputStream in (file);

    if (! in.openedOk())
        return false;

    return LoadFrom (in, dropped);
}

bool ThumbnailCache::SaveToFile (const juce::File& file)
{
    juce::MemoryOutputStream bytes;
    writeToStream (bytes);
    return ReplaceFileWith (file, bytes.getMemoryBlock());
}

juce::int64 ThumbnailCache::KeyForFile (const juce::File& file)
{
    // A file that is edited or moved gets a new key, so its old thumbnail is no longer found.
    const auto text = file.getFullPathName() + "|" + juce::String (file.getSize()) + "|"
                    + juce::String (file.getLastModificationTime().toMilliseconds());
    return text.hashCode64();
}

juce::int64 ThumbnailCache::KeyForBytes (const void* data, size_t size)
{
    // FNV-1a: the key only has to tell different sounds apart.
    juce::uint64 hash = 14695981039346656037ull;
    const auto* p = static_cast<const juce::uint8*> (data);

    // With size 0 the data is not touched, and the key is the starting value.
    for (size_t i = 0; i < size; ++i)
    {
        hash ^= p[i];
        hash *= 1099511628211ull;
    }

    return (juce::int64) hash;
}

juce::int64 ThumbnailCache::KeyForResource (const juce::Uuid& id)
{
    // The hash may be negative, so it is made unsigned before the remainder: -1 becomes
    // 4294967295, which leaves 1.
    const auto hash = (juce::uint32) id.toString().hashCode();
    return (juce::int64) (hash % 2147483647u);
}
