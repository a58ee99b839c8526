#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <cstddef>
#include <sys/types.h>

/** The plug-in properties: values an engine keeps across runs, shared by every instance of the
    product for the user through one file (a "plugin_properties" tree in JUCE's binary form). Each
    instance holds its own copy; the file is the only link between instances.

    Every change is written at once, to a temporary file in the same folder renamed over the old
    one, so another instance never reads half a file. Before a change the file is read again when
    another writer has replaced it since, so the change never writes over that writer's
    properties. A replaced file is recognised by its inode, size and modification time to the
    nanosecond: a file written within the same second still counts as new.

    Message thread (one instance per panel); Parse may run on any thread. */
class PluginPropertiesFile
{
public:
    /** "plugin_properties" in the product's user settings folder; none without a user data folder. */
    static juce::File GetDefaultPath();

    /** The properties held by a file's bytes, or an invalid tree when the bytes hold no tree of
        type "plugin_properties". */
    static juce::ValueTree Parse (const void* data, size_t size);

    explicit PluginPropertiesFile (const juce::File& path);

    const juce::File& GetPath() const noexcept { return path; }

    /** Reads the file when it exists. A file that holds no properties tree is logged ("Invalid
        plugin_properties file.  Resetting.") and gives an empty set; the file stays as it is
        until the next change. A missing file changes nothing. */
    void Load();
    /** Writes the whole set; false (with a log line) when the file could not be replaced, which
        leaves the set changed and the file as it was. */
    bool Save();
    /** True when another writer has replaced the file since this instance last read or wrote
        it, or had its changes taken in before a change of its own; the file is read again. */
    bool ReloadIfChanged();

    bool Has (const juce::String& name) const;
    /** Reads absent (void) without a set. */
    juce::var Get (const juce::String& name) const;
    /** Bytes of a binary property; 0 when absent or not binary. */
    int GetSize (const juce::String& name) const;
    /** Sets and saves; a set is made when none exists. */
    void Set (const juce::String& name, const juce::var& value);
    /** False, with nothing written, when there is no such property. */
    bool Remove (const juce::String& name);

private:
    struct Stamp
    {
        ino_t inode = 0;
        juce::int64 seconds = 0, nanoseconds = 0, size = -1;
        bool operator== (const Stamp& other) const noexcept;
        bool operator!= (const Stamp& other) const noexcept { return ! operator== (other); }
    };

    static Stamp StampOf (const juce::File& file);
    /** Takes in another writer's version before this instance changes the set. */
    void TakeOutsideChanges();
    void EnsureTree();

    juce::File path;
    juce::ValueTree tree;            // invalid until a file was read or a property set
    Stamp stamp;                     // of the file as last read or written
    bool changedOutside = false;     // taken in before a change; not yet reported

    JUCE_DECLARE_NON_COPYABLE (PluginPropertiesFile)
};
