#include "PresetDBFiles.h"

#include "PresetDB.h"
#include "core/BoundedTreeReader.h"
#include "core/CheckedXml.h"
#include "core/SharedHelpers.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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
    // The bytes ValueTree::writeToStream gives for a "Collection" root with the two properties
    // and the preset tree as its one child, written around the tree instead of around a copy
    // of it (a tree cannot be another's child without being copied first).
    juce::MemoryOutputStream out;
    out.writeString ("Collection");
    out.writeCompressedInt (2);
    out.writeString ("Collection_ID");
    juce::var (collection.id).writeToStream (out);
    out.writeString ("Collection_Name");
    juce::var (collection.name).writeToStream (out);
    out.writeCompressedInt (1);

    if (collection.presetTree.isValid())
        collection.presetTree.writeToStream (out);
    else
        juce::ValueTree ("Collection_PresetTree").writeToStream (out);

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

bool ReadFileBounded (const juce::File& file, juce::int64 maxBytes, juce::MemoryBlock& bytes, juce::String& error,
                      bool* opened, FileIdentity* identity)
{
    bytes.reset();

    if (identity != nullptr)
        *identity = {};

    if (opened != nullptr)
        *opened = false;

    // One open and one fstat: what is no regular file (a pipe or a device would block the read
    // or never end) is refused before anything is read; O_NONBLOCK keeps the open of a pipe
    // from waiting for a writer.
    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);

    if (fd < 0)
    {
        const int why = errno;
        error = why == ENOENT || why == ENOTDIR ? juce::String ("no such file")
                                                : "cannot be opened (" + juce::String (std::strerror (why)) + ")";
        return false;
    }

    const struct Closer
    {
        int fd;
        FileIdentity* identity;

        ~Closer()
        {
            if (identity != nullptr)
                *identity = IdentityOfOpenFile (fd);

            ::close (fd);
        }
    } closer { fd, identity };

    struct stat info {};

    if (::fstat (fd, &info) != 0 || S_ISDIR (info.st_mode))
    {
        error = "no such file";
        return false;
    }

    if (! S_ISREG (info.st_mode))
    {
        error = "not a regular file";
        return false;
    }

    if (opened != nullptr)
        *opened = true;

    const auto tooLarge = [&]
    {
        error = "larger than " + juce::String (maxBytes) + " bytes";
        bytes.reset();
        return false;
    };

    if ((juce::int64) info.st_size > maxBytes)
        return tooLarge();

    // The size may change while it is read: never more than the cap. One byte more than the
    // size is asked for, so the end is seen by the first read of a file that did not grow.
    size_t capacity = (size_t) info.st_size + 1;
    size_t total = 0;
    bytes.setSize (capacity);

    for (;;)
    {
        if (total == capacity)
        {
            if ((juce::int64) total > maxBytes)
                return tooLarge();

            capacity = (size_t) juce::jmin ((juce::int64) capacity * 2, maxBytes + 1);
            bytes.setSize (capacity);
        }

        const auto got = ::read (fd, static_cast<char*> (bytes.getData()) + total, capacity - total);

        if (got < 0)
        {
            if (errno == EINTR)
                continue;

            error = "cannot be read (" + juce::String (std::strerror (errno)) + ")";
            bytes.reset();
            return false;
        }

        if (got == 0)
            break;

        total += (size_t) got;
    }

    if ((juce::int64) total > maxBytes)
        return tooLarge();

    bytes.setSize (total);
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
