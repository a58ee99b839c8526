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
    opened, when given, tells whether a regular file was opened (read or not); identity, when
    given, what the opened file was when the read ended (for PutFileAside). */
bool ReadFileBounded (const juce::File& file, juce::int64 maxBytes, juce::MemoryBlock& bytes, juce::String& error,
                      bool* opened = nullptr, FileIdentity* identity = nullptr);

/** What reading a file through ReadCheckedFile came to. */
enum class ReadOutcome
{
    good,
    gone,         // no file of that name (any more)
    putAside,
    leftInPlace   // bad, but not put aside: it could not be opened, or it changed with every read
};

struct CheckedRead
{
    ReadOutcome outcome = ReadOutcome::gone;
    juce::String error;
    juce::File aside;
};

/** Reads a whole file of at most maxBytes bytes and checks them (check gives the reason they are
    bad, or nothing). A bad file is put aside, never deleted, and only when the name still holds
    the very file that was read, whole: one that another process renamed over the name meanwhile
    is read again. */
template <typename Check>
CheckedRead ReadCheckedFile (const juce::File& file, juce::int64 maxBytes, juce::MemoryBlock& bytes, Check&& check)
{
    constexpr int maxReads = 4;
    CheckedRead result;

    for (int attempt = 1;; ++attempt)
    {
        FileIdentity identity;
        const bool whole = ReadFileBounded (file, maxBytes, bytes, result.error, nullptr, &identity);

        if (whole && (result.error = check (bytes)).isEmpty())
        {
            result.outcome = ReadOutcome::good;
            return result;
        }

        if (! identity.IsKnown() && ! file.exists())
            return result;

        const bool changed = ! identity.IsKnown() || IdentityOf (file) != identity
                             || (whole && (juce::int64) bytes.getSize() != identity.size);

        if (changed && attempt < maxReads)
            continue;

        if (! changed)
            result.aside = PutFileAside (file, identity, whole ? (juce::int64) bytes.getSize() : -1);

        result.outcome = result.aside != juce::File() ? ReadOutcome::putAside : ReadOutcome::leftInPlace;
        return result;
    }
}

/** A new preset or collection id: a random UUID as 32 lowercase hexadecimal digits. */
juce::String MakePresetDBId();
/** A file's modification time as the database stores it ("file_date"). */
juce::String FileDateText (const juce::File& file);
