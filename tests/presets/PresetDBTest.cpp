// Importing a preset archive into a collection of the user preset folder.
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "presets/PresetDB.h"

namespace
{
/** A zip of the named entries, each holding a few bytes; every "#" in a name becomes the byte 0xff
    in the archive (no valid UTF-8; it is read as the one character U+00FF). */
juce::MemoryBlock MakeZip (const std::vector<juce::String>& names)
{
    juce::ZipFile::Builder builder;

    for (const auto& name : names)
        builder.addEntry (new juce::MemoryInputStream ("data", 4, true), 0, name, juce::Time (2026, 0, 1, 0, 0));

    juce::MemoryOutputStream out;
    builder.writeToStream (out, nullptr);
    auto zip = out.getMemoryBlock();

    for (size_t i = 0; i < zip.getSize(); ++i)
        if (zip[i] == '#')
            zip[i] = (char) 0xff;

    return zip;
}

struct Case
{
    const char* name;
    std::vector<juce::String> entries;
    bool imported;
    std::vector<const char*> filesBelowCollection;
};
}

TEST (PresetDBImport, ExtractsPresetsIntoTheCollectionOnly)
{
    const auto folder = TestSupport::GetTestRoot().getChildFile ("zip-import-presets");
    auto& db = *PresetDB::GetInstance();
    const auto previous = db.GetUserPresetFolder();
    // A folder that does not exist would give the default folder instead.
    ASSERT_TRUE (folder.createDirectory().wasOk());
    ASSERT_TRUE (db.SetUserPresetFolder (folder.getFullPathName(), PresetDB::FolderSource::storedSetting));
    ASSERT_EQ (db.GetUserPresetFolder(), folder);

    const Case cases[] = {
        { "category folders", { "Pads/Warm.velmarpreset", "Keys/Organ.velmarpreset", "Pads/readme.txt" }, true,
          { "Pads/Warm.velmarpreset", "Keys/Organ.velmarpreset" } },
        { "no presets", { "Pads/readme.txt" }, false, {} },
        { "climbing out", { "../../Up.velmarpreset" }, false, {} },
        { "name that is no text", { "Pads/W#rm.velmarpreset" }, true, { "Pads/W\xc3\xbfrm.velmarpreset" } },
    };

    for (const auto& c : cases)
    {
        folder.deleteRecursively();
        const auto bytes = MakeZip (c.entries);
        juce::ZipFile zip (new juce::MemoryInputStream (bytes, false), true);

        EXPECT_EQ (db.ImportCollection (zip, "Imported", 0), c.imported) << c.name;

        juce::Array<juce::File> written;
        folder.findChildFiles (written, juce::File::findFiles, true);
        EXPECT_EQ (written.size(), (int) c.filesBelowCollection.size()) << c.name;

        for (const auto* file : c.filesBelowCollection)
            EXPECT_TRUE (folder.getChildFile ("Imported").getChildFile (juce::String::fromUTF8 (file)).existsAsFile())
                << c.name << ": " << file;
    }

    db.SetUserPresetFolder (previous.getFullPathName(), PresetDB::FolderSource::storedSetting);
    folder.deleteRecursively();
}
