/*
 * Reads a set of names and texts from disk on construction and writes it back whole on every
 * change. Load fills the inherited property array directly, and a failed check goes through
 * Refuse, which empties it again. A change arrives in propertyChanged, which raises needsWriting
 * and calls save. The flag drops only after a successful write, so saveIfNeeded, which the
 * destructor also runs, tries a failed one again.
 */
#include "SettingsFile.h"

#include <cstring>

#include "CheckedXml.h"
#include "SharedHelpers.h"

namespace
{
const char* const fileTag = "PROPERTIES";
const char* const valueTag = "VALUE";
const char* const nameAttribute = "name";
const char* const valueAttribute = "val";
}

SettingsFile::SettingsFile (const juce::File& f) : file (f)
{
    Load();
}

SettingsFile::~SettingsFile()
{
    saveIfNeeded();
}

// Entries set before the failure are dropped too, so a file counts whole or not at all.
bool SettingsFile::Refuse (const juce::String& why)
{
    readProblem = why;
    loadedOk = false;
    getAllProperties().clear();
    return false;
}

void SettingsFile::Load()
{
    // A missing file is no failure: the set starts empty and counts as valid.
    loadedOk = true;

    if (! file.existsAsFile())
        return;

    juce::MemoryBlock bytes;

    // Tested before reading so that an oversized file is not pulled into memory, and again on the
    // bytes read, since the file can grow in between.
    if (file.getSize() > maxFileBytes)
        return (void) Refuse ("it is larger than " + juce::String (maxFileBytes) + " bytes");

    if (! file.loadFileAsData (bytes) || bytes.getSize() > (size_t) maxFileBytes)
        return (void) Refuse ("it cannot be read whole");

    auto* text = static_cast<const char*> (bytes.getData());
    auto size = bytes.getSize();

    if (size >= 3 && std::memcmp (text, "\xef\xbb\xbf", 3) == 0)
    {
        text += 3;
        size -= 3;
    }

    // Not a refusal: loadedOk stays true, and a later Refuse overwrites this text.
    if (! IsValidUtf8 (text, size))
        readProblem = "bytes that are not UTF-8 were read one byte per character";

    juce::String why;
    const auto doc = ParseCheckedXml (TextFromOutsideBytes (text, size), &why);

    if (doc == nullptr || ! doc->hasTagName (fileTag))
        return (void) Refuse (why.isNotEmpty() ? why : "it is no settings file");

    int entries = 0;

    for (auto* e : doc->getChildWithTagNameIterator (valueTag))
    {
        // Nameless entries count as well: entry 4096 passes, entry 4097 empties the set.
        if (++entries > maxEntries)
            return (void) Refuse ("it holds more than " + juce::String (maxEntries) + " entries");

        const auto name = e->getStringAttribute (nameAttribute);

        // Setting the array itself bypasses propertyChanged, so loading writes nothing back.
        if (name.isNotEmpty())
            getAllProperties().set (name, e->getFirstChildElement() != nullptr
                                              ? e->getFirstChildElement()->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader())
                                              : e->getStringAttribute (valueAttribute));
    }
}

void SettingsFile::propertyChanged()
{
    {
        const juce::ScopedLock sl (getLock());
        needsWriting = true;
    }

    save();
}

bool SettingsFile::saveIfNeeded()
{
    // save takes this lock again, which works because JUCE's CriticalSection is re-entrant.
    const juce::ScopedLock sl (getLock());
    return ! needsWriting || save();
}

bool SettingsFile::save()
{
    const juce::ScopedLock sl (getLock());

    if (file == juce::File() || file.isDirectory() || ! file.getParentDirectory().createDirectory())
        return false;

    juce::XmlElement doc (fileTag);
    const auto& properties = getAllProperties();

    for (int i = 0; i < properties.size(); ++i)
    {
        auto* e = doc.createNewChildElement (valueTag);
        e->setAttribute (nameAttribute, properties.getAllKeys()[i]);

        // A value that reads as XML is stored as such.
        if (auto child = ParseCheckedXml (properties.getAllValues()[i]))
            e->addChildElement (child.release());
        else
            e->setAttribute (valueAttribute, properties.getAllValues()[i]);
    }

    // writeTo writes a temporary file beside the target and renames it over.
    if (! doc.writeTo (file, {}))
        return false;

    needsWriting = false;
    return true;
}
