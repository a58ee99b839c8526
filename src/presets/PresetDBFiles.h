#pragma once

#include "core/SharedHelpers.h"

#include <juce_data_structures/juce_data_structures.h>

#include <vector>

struct PresetCollection;

// The two file formats of the preset database, apart from the database so that they can be
// read from any bytes: collection files (one ValueTree in JUCE's binary form: "Collection" with
// "Collection_ID", "Collection_Name" and the "Collection_PresetTree" child) and the favourites
// and recents file (XML "Stuff" with "Favorites" f0.. and "RecentPresets" r0.., a zero byte at
// the end). Any thread; no shared state.

/** What a collection file holds, or why it was refused. */
struct CollectionFileContent
{
    juce::String id, name;
    juce::ValueTree presetTree;
    juce::String error;

    bool IsValid() const { return error.isEmpty(); }
};

/** Reads a collection file's bytes through the bounded tree reader. The root's type is not
    tested; refused are bytes that are no tree, a tree without "Collection_PresetTree", an empty
    "Collection_Name", and trees deeper than categories and entries or with an empty node type. */
CollectionFileContent ReadCollectionBytes (const void* data, size_t size);
/** The file's bytes for a collection (its tree is written, not taken over). */
juce::MemoryBlock WriteCollectionBytes (const PresetCollection& collection);

/** One element of the favourites file, as written. */
struct FavoritesFileEntry
{
    juce::String presetID, timeUsed, name, category, collection;
};

struct FavoritesFileContent
{
    std::vector<FavoritesFileEntry> favorites, recents;
    juce::String error;

    bool IsValid() const { return error.isEmpty(); }
};

/** Reads the favourites file's bytes (text up to the first zero byte), as checked XML. */
FavoritesFileContent ReadFavoritesBytes (const void* data, size_t size);

/** The text of the file: the XML declaration, CR LF line ends, lines wrapped at 60 characters,
    and one zero byte at the end. */
juce::MemoryBlock WriteFavoritesBytes (const juce::ValueTree& stuff);

/** Reads a whole regular file of at most maxBytes bytes; false with the reason otherwise.
    opened, when given, tells whether a regular file was opened (read or not). */
bool ReadFileBounded (const juce::File& file, juce::int64 maxBytes, juce::MemoryBlock& bytes, juce::String& error,
                      bool* opened = nullptr);

/** A new preset or collection id: a random UUID as 32 lowercase hexadecimal digits. */
juce::String MakePresetDBId();
/** A file's modification time as the database stores it ("file_date"). */
juce::String FileDateText (const juce::File& file);
