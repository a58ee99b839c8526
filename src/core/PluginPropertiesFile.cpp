/*
 * Holds a set of named values in a ValueTree and mirrors it to one file that other instances write
 * too. A change first takes in any newer file, then edits the tree and writes the whole set back.
 * The stamp links the two sides: it is taken at each load and save, and a file whose stamp differs
 * counts as someone else's.
 */
#include "PluginPropertiesFile.h"

#include <sys/stat.h>
#include <utility>

#include "BoundedTreeReader.h"
#include "SharedHelpers.h"
#include "online/Catalog.h"

namespace
{
// Parse demands this type and a fresh set is created with it, so changing the text makes existing
// files read as invalid and start over empty.
const juce::Identifier treeType ("plugin_properties");
}

juce::File PluginPropertiesFile::GetDefaultPath()
{
    const auto folder = Catalog::GetSettingsFolder();
    return folder == juce::File() ? juce::File() : folder.getChildFile ("plugin_properties");
}

juce::ValueTree PluginPropertiesFile::Parse (const void* data, size_t size)
{
    auto read = ReadBoundedTree (data, size);
    return read.IsValid() && read.tree.hasType (treeType) ? read.tree : juce::ValueTree();
}

PluginPropertiesFile::PluginPropertiesFile (const juce::File& file) : path (file) {}

bool PluginPropertiesFile::Stamp::operator== (const Stamp& other) const noexcept
{
    return inode == other.inode && seconds == other.seconds && nanoseconds == other.nanoseconds && size == other.size;
}

PluginPropertiesFile::Stamp PluginPropertiesFile::StampOf (const juce::File& file)
{
    struct stat info {};

    // An empty path, a failed stat and anything but a regular file give the default stamp. Its
    // size of -1 matches no real file, so it differs from the stamp of any file that exists.
    if (file == juce::File() || ::stat (file.getFullPathName().toRawUTF8(), &info) != 0 || ! S_ISREG (info.st_mode))
        return {};

    return { info.st_ino, (juce::int64) info.st_mtim.tv_sec, (juce::int64) info.st_mtim.tv_nsec, (juce::int64) info.st_size };
}

void PluginPropertiesFile::Load()
{
    if (! path.existsAsFile())
        return;

    // The stamp first: a replacement after it is seen by the next check rather than lost.
    stamp = StampOf (path);
    juce::MemoryBlock bytes;
    auto read = path.loadFileAsData (bytes) ? Parse (bytes.getData(), bytes.getSize()) : juce::ValueTree();

    // A file that could not be read ends up here as well as one with the wrong contents; either
    // way the set held in memory gives way to an empty one.
    if (! read.isValid())
    {
        juce::Logger::writeToLog ("Invalid plugin_properties file.  Resetting.");
        read = juce::ValueTree (treeType);
    }

    tree = read;
}

bool PluginPropertiesFile::Save()
{
    EnsureTree();

    if (path == juce::File() || ! path.getParentDirectory().createDirectory())
    {
        juce::Logger::writeToLog ("Unable to write plugin_properties file " + path.getFullPathName());
        return false;
    }

    juce::MemoryOutputStream bytes;
    tree.writeToStream (bytes);

    // Beside the target, then renamed over it: readers see the old file or the new one.
    if (! ReplaceFileWith (path, bytes.getMemoryBlock()))
    {
        juce::Logger::writeToLog ("Unable to write plugin_properties file " + path.getFullPathName());
        return false;
    }

    // Without a fresh stamp the next check would take this instance's own write for an outside
    // change.
    stamp = StampOf (path);
    return true;
}

bool PluginPropertiesFile::ReloadIfChanged()
{
    // Covers changes merged earlier: if another writer replaces the file and Set then loads and
    // saves it, the stamps match again and only this flag still tells of the change. Clearing it
    // here reports it once.
    bool changed = std::exchange (changedOutside, false);

    if (path.existsAsFile() && StampOf (path) != stamp)
    {
        Load();
        changed = true;
    }

    return changed;
}

void PluginPropertiesFile::TakeOutsideChanges()
{
    if (path.existsAsFile() && StampOf (path) != stamp)
    {
        Load();
        changedOutside = true;
    }
}

void PluginPropertiesFile::EnsureTree()
{
    if (! tree.isValid())
        tree = juce::ValueTree (treeType);
}

bool PluginPropertiesFile::Has (const juce::String& name) const
{
    return name.isNotEmpty() && tree.isValid() && tree.hasProperty (name);
}

juce::var PluginPropertiesFile::Get (const juce::String& name) const
{
    return name.isNotEmpty() && tree.isValid() ? tree.getProperty (name) : juce::var();
}

int PluginPropertiesFile::GetSize (const juce::String& name) const
{
    const auto value = Get (name);
    const auto* block = value.getBinaryData();
    return block != nullptr ? (int) block->getSize() : 0;
}

void PluginPropertiesFile::Set (const juce::String& name, const juce::var& value)
{
    // A property needs a name: JUCE keys properties by non-empty identifiers.
    if (name.isEmpty())
        return;

    // Must come before the edit: loading replaces the whole tree, so a value set earlier would be
    // lost.
    TakeOutsideChanges();
    EnsureTree();
    tree.setProperty (name, value, nullptr);
    Save();
}

bool PluginPropertiesFile::Remove (const juce::String& name)
{
    // Done before the lookup, so a property that only another instance has written is found too. A
    // false result can therefore still leave a newly loaded set in memory.
    TakeOutsideChanges();

    if (! Has (name))
        return false;

    tree.removeProperty (name, nullptr);
    Save();
    return true;
}
