#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <map>

/** One folder of the catalog's cache that holds what the store sends whole (pictures or
    sounds), kept under a total size: storing a file removes the oldest files first until the
    folder, with the new one, holds no more than the bound, and a file that would leave the disk
    less than its free-space margin is refused.

    The folder is read once (the age of a file is its modification time), then the cache keeps
    its own count, so storing costs the same however many files it holds. Files it did not write
    itself after that are not counted until Forget.

    Any thread: one lock of its own, taken by every operation for its whole run (with the disk
    work), and no other lock is taken under it. */
class MediaCache
{
public:
    static constexpr juce::int64 defaultMaxTotalBytes = 256 * 1024 * 1024;
    static constexpr juce::int64 defaultMinFreeDiskBytes = 256 * 1024 * 1024;

    struct Limits
    {
        juce::int64 maxTotalBytes = defaultMaxTotalBytes;
        juce::int64 minFreeDiskBytes = defaultMinFreeDiskBytes;
        /** The free bytes on the disk of a file; tests give their own. */
        std::function<juce::int64 (const juce::File&)> freeDiskBytes;

        Limits();
    };

    MediaCache() = default;

    void SetLimits (const Limits& limits);
    Limits GetLimits() const;

    /** Writes the bytes as the folder's child of that name, through a temporary file, after
        making room. An empty string when stored, else why not (for the log); a refused file
        leaves the one stored before under that name. */
    juce::String Store (const juce::File& folder, const juce::String& fileName, const juce::MemoryBlock& bytes);
    /** Deletes the folder's child of that name and stops counting it. */
    void Remove (const juce::File& folder, const juce::String& fileName);
    /** Drops the count: the next Store reads the folder again (after the cache was deleted). */
    void Forget();

    /** The bytes counted in the folder. */
    juce::int64 GetTotalBytes() const;

private:
    struct Entry
    {
        juce::int64 age;    // larger is newer
        juce::int64 size;
    };

    void ReadFolder (const juce::File& folder);
    void Drop (const juce::String& fileName);

    mutable juce::CriticalSection lock;
    Limits limits;
    juce::File indexed;                              // the folder counted; none before the first Store
    std::map<juce::String, Entry> entries;           // by file name
    std::map<juce::int64, juce::String> byAge;       // oldest first
    juce::int64 totalBytes = 0, nextAge = 0;

    JUCE_DECLARE_NON_COPYABLE (MediaCache)
};
