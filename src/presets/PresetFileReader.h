#pragma once

#include <juce_data_structures/juce_data_structures.h>

/** A preset read from outside bytes and checked before anything is applied: the tree, or an
    invalid tree and the reason. */
struct PresetFileResult
{
    juce::ValueTree tree;
    juce::String error;

    bool IsValid() const { return tree.isValid(); }
};

/** Reads a preset tree (JUCE's binary ValueTree form) from bytes, refusing what could not be
    applied: bytes that are no tree (see ReadBoundedTree), a root other than "main", and a tree
    without the "pd" child that holds the panel's state. Any thread; no shared state. */
PresetFileResult ReadPresetBytes (const void* data, size_t size);

/** The same for a file, read whole into memory under the database's size cap; a file that
    cannot be read is refused too. */
PresetFileResult ReadPresetFile (const juce::File& file);

/** How many times ReadPresetFile has opened a file in this process. Any thread. The scanner
    promises to open no preset file for an unchanged library; this is how that is measured. */
juce::int64 GetPresetFilesOpened() noexcept;
