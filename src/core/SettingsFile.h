#pragma once

#include <juce_core/juce_core.h>

/** The settings file: key and value texts in the XML form of JUCE's PropertiesFile
    (<PROPERTIES><VALUE name=".." val=".."/>..., values that are XML as a child element). Every
    change is written at once, to a temporary file renamed over the old one.

    The file is read as that XML only, and checked before JUCE's XML reader sees it: at most
    maxFileBytes bytes and maxEntries entries, XML of the plain form CheckXmlText accepts, and
    invalid UTF-8 read one byte per character. A file that fails the check leaves the set
    empty and is replaced by the next write. The set's own lock makes it usable from any
    thread, as a PropertySet. */
class SettingsFile : public juce::PropertySet
{
public:
    static constexpr juce::int64 maxFileBytes = 1024 * 1024;
    static constexpr int maxEntries = 4096;

    /** Reads the file when it exists. */
    explicit SettingsFile (const juce::File& file);
    /** Writes what has not been written yet. */
    ~SettingsFile() override;

    const juce::File& getFile() const noexcept { return file; }

    /** False when the file exists but could not be read; every key then starts absent. */
    bool isValidFile() const noexcept { return loadedOk; }

    /** Why the file was refused, or what had to be repaired to read it; empty when neither. */
    const juce::String& getReadProblem() const noexcept { return readProblem; }

    bool save();
    bool saveIfNeeded();

protected:
    void propertyChanged() override;

private:
    void Load();
    bool Refuse (const juce::String& why);

    const juce::File file;
    bool loadedOk = false, needsWriting = false;
    juce::String readProblem;

    JUCE_DECLARE_NON_COPYABLE (SettingsFile)
};
