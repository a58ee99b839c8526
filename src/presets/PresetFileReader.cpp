#include "PresetFileReader.h"

#include "core/BoundedTreeReader.h"

PresetFileResult ReadPresetBytes (const void* data, size_t size)
{
    auto read = ReadBoundedTree (data, size);

    if (! read.IsValid())
        return { {}, read.error.isNotEmpty() ? read.error : juce::String ("not a preset tree") };

    if (! read.tree.getChildWithName ("pd").isValid())
        return { {}, "the preset holds no panel state" };

    return { read.tree, {} };
}

PresetFileResult ReadPresetFile (const juce::File& file)
{
    juce::MemoryBlock bytes;

    if (! file.existsAsFile() || ! file.loadFileAsData (bytes))
        return { {}, "the file cannot be read" };

    return ReadPresetBytes (bytes.getData(), bytes.getSize());
}
