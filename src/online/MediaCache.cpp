// A cache folder of pictures or sounds under a total size and the disk's free-space margin.
#include "MediaCache.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "core/SharedHelpers.h"

// A default is set here because Store calls freeDiskBytes without testing it for being empty.
MediaCache::Limits::Limits()
    : freeDiskBytes ([] (const juce::File& file) { return file.getBytesFreeOnVolume(); })
{
}

// Takes effect at the next Store: lowering the bound deletes nothing here, so GetTotalBytes can
// stay above the new bound until then.
void MediaCache::SetLimits (const Limits& given)
{
    const juce::ScopedLock sl (lock);
    limits = given;
    // A negative bound becomes 0, with which Store still accepts an empty block but refuses a
    // single byte.
    limits.maxTotalBytes = juce::jmax ((juce::int64) 0, limits.maxTotalBytes);

    // Calling an empty std::function throws, so a caller who leaves it unset gets the default
    // back.
    if (! limits.freeDiskBytes)
        limits.freeDiskBytes = Limits().freeDiskBytes;
}

MediaCache::Limits MediaCache::GetLimits() const
{
    const juce::ScopedLock sl (lock);
    return limits;
}

juce::String MediaCache::Store (const juce::File& folder, const juce::String& fileName, const juce::MemoryBlock& bytes)
{
    const juce::ScopedLock sl (lock);
    const auto size = (juce::int64) bytes.getSize();

    if (folder == juce::File() || fileName.isEmpty())
        return "it names no file";

    // Refused before anything is removed. It also means the loop below can make enough room, since
    // an emptied cache fits any size that passes here.
    if (size > limits.maxTotalBytes)
        return "its " + juce::String (size) + " bytes are more than the whole cache may hold (" + juce::String (limits.maxTotalBytes) + ")";

    // The temporary file takes its whole size before the one it replaces goes.
    if (const auto free = limits.freeDiskBytes (folder); free - size < limits.minFreeDiskBytes)
        return "the disk holds " + juce::String (free) + " free bytes; its " + juce::String (size)
             + " bytes would leave less than " + juce::String (limits.minFreeDiskBytes) + " free";

    // One folder is counted at a time, so storing in two folders by turns reads each of them
    // again.
    if (indexed != folder)
        ReadFolder (folder);

    // The file of that name goes when the new one is renamed over it.
    const auto before = entries.find (fileName);
    // A copy, because Drop erases the entry that the iterator points to.
    const auto replaced = before != entries.end() ? std::optional<Entry> (before->second) : std::nullopt;
    // Dropped first so that its bytes don't count against the new ones and the loop can't choose
    // it as the oldest. With a bound of 100, 90 counted and a 30 byte file replaced by 35 bytes,
    // 60 + 35 fits and no other file goes.
    Drop (fileName);
    int removed = 0;

    while (totalBytes + size > limits.maxTotalBytes && ! byAge.empty())
    {
        // The name is copied before its node is erased. Drop then finds no such age in byAge,
        // which does no harm, and takes the size off the total.
        const auto oldest = byAge.begin()->second;
        byAge.erase (byAge.begin());
        folder.getChildFile (oldest).deleteFile();
        Drop (oldest);
        ++removed;
    }

    if (removed > 0)
        juce::Logger::writeToLog ("The cache folder " + folder.getFileName() + " removed its " + juce::String (removed)
                                  + " oldest files to stay within " + juce::String (limits.maxTotalBytes) + " bytes");

    const auto target = folder.getChildFile (fileName);

    if (! folder.createDirectory() || ! ReplaceFileWith (target, bytes))
    {
        // A failed write leaves the file before it in place.
        if (replaced.has_value() && target.existsAsFile())
        {
            // The old age comes back too, so the file keeps its place in the order of removal.
            entries[fileName] = *replaced;
            byAge[replaced->age] = fileName;
            totalBytes += replaced->size;
        }

        return "the file could not be written";
    }

    // Ages come from a counter, not a clock, so two entries can't share a key in byAge. Storing a
    // name again makes it the newest.
    entries[fileName] = { nextAge, size };
    byAge[nextAge++] = fileName;
    totalBytes += size;
    return {};
}

void MediaCache::Remove (const juce::File& folder, const juce::String& fileName)
{
    const juce::ScopedLock sl (lock);

    if (folder == juce::File() || fileName.isEmpty())
        return;

    // The file goes from whichever folder is given, but entries holds bare names, so the count
    // changes only for the indexed folder.
    folder.getChildFile (fileName).deleteFile();

    if (indexed == folder)
        Drop (fileName);
}

void MediaCache::Forget()
{
    const juce::ScopedLock sl (lock);
    // nextAge runs on, as ages need only grow.
    indexed = juce::File();
    entries.clear();
    byAge.clear();
    totalBytes = 0;
}

juce::int64 MediaCache::GetTotalBytes() const
{
    const juce::ScopedLock sl (lock);
    return totalBytes;
}

void MediaCache::ReadFolder (const juce::File& folder)
{
    // Forget takes the lock that Store already holds; a juce::CriticalSection lets the same thread
    // enter again.
    Forget();
    indexed = folder;

    struct Found
    {
        juce::int64 modified, size;
        juce::String name;
    };

    std::vector<Found> found;

    // Hidden files are temporaries being written, by this process or another one.
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFiles | juce::File::ignoreHiddenFiles))
        found.push_back ({ entry.getModificationTime().toMilliseconds(), entry.getFileSize(), entry.getFile().getFileName() });

    // The name settles equal times, so the order doesn't depend on how the disk lists the files: b
    // at 50, c at 40 and a at 50 become c, a, b.
    std::sort (found.begin(), found.end(), [] (const Found& a, const Found& b) {
        return a.modified != b.modified ? a.modified < b.modified : a.name < b.name;
    });

    for (const auto& file : found)
    {
        entries[file.name] = { nextAge, file.size };
        byAge[nextAge++] = file.name;
        totalBytes += file.size;
    }
}

// Keeps entries, byAge and totalBytes in step and leaves the disk alone; an unknown name changes
// nothing.
void MediaCache::Drop (const juce::String& fileName)
{
    if (const auto at = entries.find (fileName); at != entries.end())
    {
        totalBytes -= at->second.size;
        byAge.erase (at->second.age);
        entries.erase (at);
    }
}
