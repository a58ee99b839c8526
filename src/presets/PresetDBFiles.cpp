#include "PresetDBFiles.h"

#include "PresetDB.h"
#include "core/BoundedTreeReader.h"
#include "core/CheckedXml.h"
#include "core/SharedHelpers.h"

namespace
{
/** Categories hold entries and entries hold nothing: a deeper tree is no collection. */
juce::String CheckPresetTree (const juce::ValueTree& presetTree)
{
    for (const auto& category : presetTree)
    {
        if (category.getType().toString().isEmpty())
            return "a category without a name";

        for (const auto& entry : category)
            if (entry.getType().toString().isEmpty() || entry.getNumChildren() != 0)
                return "an entry that is no preset entry in category " + category.getType().toString();
    }

    return {};
}
}

CollectionFileContent ReadCollectionBytes (const void* data, size_t size)
{
    CollectionFileContent content;
    auto read = ReadBoundedTree (data, size);

    if (! read.IsValid())
    {
        content.error = read.error.isNotEmpty() ? read.error : juce::String ("no collection tree");
        return content;
    }

    content.presetTree = read.tree.getChildWithName ("Collection_PresetTree");
    content.id = read.tree.getProperty ("Collection_ID").toString();
    content.name = read.tree.getProperty ("Collection_Name").toString();

    if (! content.presetTree.isValid())
        content.error = "no Collection_PresetTree";
    else if (content.name.isEmpty())
        content.error = "an empty Collection_Name";
    else
        content.error = CheckPresetTree (content.presetTree);

    // The tree is taken out of the file's root, which goes.
    if (content.IsValid())
        read.tree.removeChild (content.presetTree, nullptr);
    else
        content.presetTree = {};

    return content;
}

juce::MemoryBlock WriteCollectionBytes (const PresetCollection& collection)
{
    juce::ValueTree root ("Collection");
    root.setProperty ("Collection_ID", collection.id, nullptr);
    root.setProperty ("Collection_Name", collection.name, nullptr);
    root.appendChild (collection.presetTree.isValid() ? collection.presetTree.createCopy()
                                                      : juce::ValueTree ("Collection_PresetTree"),
                      nullptr);

    juce::MemoryOutputStream out;
    root.writeToStream (out);
    return out.getMemoryBlock();
}

FavoritesFileContent ReadFavoritesBytes (const void* data, size_t size)
{
    FavoritesFileContent content;
    const auto text = TextFromOutsideBytes (static_cast<const char*> (data), size);
    juce::String why;
    const auto xml = ParseCheckedXml (text, &why);

    if (xml == nullptr)
    {
        content.error = why.isNotEmpty() ? why : juce::String ("no XML document");
        return content;
    }

    if (! xml->hasTagName ("Stuff"))
    {
        content.error = "the root is not Stuff";
        return content;
    }

    if (const auto* favorites = xml->getChildByName ("Favorites"))
        for (const auto* e : favorites->getChildIterator())
            content.favorites.push_back ({ e->getStringAttribute ("id"), {}, e->getStringAttribute ("name"),
                                           e->getStringAttribute ("category"), e->getStringAttribute ("collection") });

    if (const auto* recents = xml->getChildByName ("RecentPresets"))
        for (const auto* e : recents->getChildIterator())
            content.recents.push_back ({ e->getStringAttribute ("presetID"), e->getStringAttribute ("timeUsed"),
                                         e->getStringAttribute ("name"), e->getStringAttribute ("category"),
                                         e->getStringAttribute ("collection") });

    return content;
}

juce::MemoryBlock WriteFavoritesBytes (const juce::ValueTree& stuff)
{
    juce::MemoryBlock bytes;

    if (const auto xml = stuff.createXml())
    {
        const auto text = xml->toString();
        bytes.append (text.toRawUTF8(), text.getNumBytesAsUTF8());
    }

    const char zero = 0;
    bytes.append (&zero, 1);
    return bytes;
}

bool ReadFileBounded (const juce::File& file, juce::int64 maxBytes, juce::MemoryBlock& bytes, juce::String& error)
{
    bytes.reset();

    if (! file.existsAsFile())
    {
        error = "no such file";
        return false;
    }

    if (file.getSize() > maxBytes)
    {
        error = "larger than " + juce::String (maxBytes) + " bytes";
        return false;
    }

    juce::FileInputStream in (file);

    if (! in.openedOk())
    {
        error = "cannot be opened (" + in.getStatus().getErrorMessage() + ")";
        return false;
    }

    // The size may change while it is read: never more than the cap.
    if (in.readIntoMemoryBlock (bytes, (ssize_t) maxBytes + 1) > (size_t) maxBytes)
    {
        error = "larger than " + juce::String (maxBytes) + " bytes";
        bytes.reset();
        return false;
    }

    return true;
}

juce::String MakePresetDBId()
{
    const juce::Uuid id;
    return juce::String::toHexString (id.getRawData(), 16, 0).toLowerCase();
}

juce::String FileDateText (const juce::File& file)
{
    return file.getLastModificationTime().toISO8601 (false);
}
