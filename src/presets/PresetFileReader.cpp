/*
 * Turns preset bytes into a checked tree or a reason for refusal. ReadPresetFile loads the file
 * under the size cap and hands its bytes to ReadPresetBytes, which stops at the first failed test,
 * so the error names one cause. The count of opened files is atomic because reads may run on
 * several threads.
 */
#include "PresetFileReader.h"

#include "PresetDB.h"
#include "PresetDBFiles.h"
#include "core/BoundedTreeReader.h"

#include <atomic>

namespace
{
std::atomic<juce::int64> filesOpened { 0 };
}

PresetFileResult ReadPresetBytes (const void* data, size_t size)
{
    auto read = ReadBoundedTree (data, size);

    if (! read.IsValid())
        return { {}, read.error.isNotEmpty() ? read.error : juce::String ("not a preset tree") };

    if (! read.tree.hasType ("main"))
        return { {}, "the root is \"" + read.tree.getType().toString() + "\", not a preset (\"main\")" };

    if (! read.tree.getChildWithName ("pd").isValid())
        return { {}, "the preset holds no panel state" };

    return { read.tree, {} };
}

PresetFileResult ReadPresetFile (const juce::File& file)
{
    juce::MemoryBlock bytes;
    juce::String why;
    bool opened = false;
    const bool read = ReadFileBounded (file, PresetDB::maxFileBytes, bytes, why, &opened);

    // Counted before the result is tested, so a file that was opened but could not be read counts
    // too.
    if (opened)
        ++filesOpened;

    if (! read)
        return { {}, "the file cannot be read: " + why };

    return ReadPresetBytes (bytes.getData(), bytes.getSize());
}

juce::int64 GetPresetFilesOpened() noexcept
{
    return filesOpened.load();
}
