// The developer path: the engine from a loose library file and a loose resource-tree file named in
// the settings, asking for whichever is missing.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <ostream>
#include <vector>

#include "TestPaths.h"
#include "LifecycleJournal.h"
#include "TestSupport.h"
#include "core/KxCore.h"
#include "core/KxPrefs.h"
#include "core/KxpluginAudioProcessor.h"

namespace
{
// One row is one run of the loading path: which settings are filled in, how the chooser replies,
// and what must follow in the result, the log and the questions asked.
struct Case
{
    const char* name;
    bool libraryNamed, resourceNamed;   // the setting names the file; else the chooser is asked
    bool chooserAnswers;                // the chooser gives the missing file
    bool libraryIsJunk;                 // the library file is no library
    bool bound;
    const char* failure;                // a line the run log must hold; null: no "Failed" line at all
    const char* chooserTitle;           // what the chooser was asked for; null: not asked
    const char* chooserPatterns;
};

// gtest prints a parameter through this function, so failures show the case's name instead of raw
// bytes. It is found by argument lookup and therefore has to stay in Case's namespace.
void PrintTo (const Case& c, std::ostream* os) { *os << c.name; }

const Case cases[] =
{
    { "BothNamed", true, true, false, false, true, nullptr, nullptr, nullptr },
    { "LibraryChosen", false, true, true, false, true, nullptr, "Locate the plugin *module* file", "*.so" },
    { "ResourceNotChosen", true, false, false, false, false, "Failed to open plugin resource file",
      "Locate the plugin *resource* file", "*.module;*.resource" },
    { "LibraryIsNoLibrary", true, true, false, true, false, "Failed to open module file", nullptr, nullptr },
};

class DeveloperPath : public ::testing::TestWithParam<Case>
{
protected:
    void SetUp() override
    {
        // The journal's address travels to the engine library through an environment variable, so
        // it is set before any test body can load the library.
        journalVariable = std::make_unique<TestSupport::ScopedAddressInEnv> (LifecycleJournal::environmentVariable, &journal);

        // With the demo engine gone, a new processor starts without a module, and whatever is
        // bound later came from the loose files.
        TestSupport::RemoveDemoEngine();
        folder = TestSupport::GetTestRoot().getChildFile ("developer");
        folder.createDirectory();

        juce::MemoryOutputStream rez;
        DataFileFormat::MakeMinimalRez().writeToStream (rez);
        ASSERT_TRUE (resourceFile.replaceWithData (rez.getData(), rez.getDataSize()));
        ASSERT_TRUE (junkLibrary.replaceWithText ("no library"));
    }

    void TearDown() override
    {
        folder.deleteRecursively();
        journalVariable.reset();
    }

    juce::File folder;
    // Built from the test root, not from folder: member initialisers run before SetUp, when folder
    // is still empty.
    juce::File resourceFile { juce::File (TestSupport::GetTestRoot().getChildFile ("developer/engine.resource")) };
    juce::File junkLibrary { juce::File (TestSupport::GetTestRoot().getChildFile ("developer/junk.so")) };
    // Declared before journalVariable, so it is destroyed after it and the variable never outlives
    // the journal it points to.
    LifecycleJournal::Journal journal {};
    std::unique_ptr<TestSupport::ScopedAddressInEnv> journalVariable;
};
}

TEST_P (DeveloperPath, BindsFromLooseFilesAndAsksForMissingOnes)
{
    const auto& c = GetParam();
    const juce::File library (TestPaths::lifecycleEngine);
    auto processor = TestSupport::CreateProcessor();
    auto* core = processor->GetCore();
    ASSERT_EQ (core->module, nullptr);

    auto& prefs = *KxPrefs::GetInstance();
    prefs.pluginFileLocation = c.libraryNamed ? (c.libraryIsJunk ? junkLibrary : library).getFullPathName() : juce::String();
    // An unnamed resource is set to an existing folder, not to an empty string, so the case also
    // shows that a path which is no file counts as missing.
    prefs.pluginResourceFileLocation = c.resourceNamed ? resourceFile.getFullPathName() : folder.getFullPathName();

    juce::StringArray asked;
    // The locator holds this list by reference. The processor is reset further down, while the
    // list is still alive.
    processor->SetFileLocator ([&] (const juce::String& title, const juce::String& patterns)
    {
        asked.add (title + " | " + patterns);
        // The answer is always the library, whatever was asked for, so chooserAnswers may be true
        // only in a row where the library is the missing file.
        return c.chooserAnswers ? library : juce::File();
    });

    // Installed just before loading, so lines from creating the processor do not count towards the
    // "Failed" checks.
    TestSupport::CapturingLogger log;
    EXPECT_EQ (processor->LoadModuleFromFiles(), c.bound);
    EXPECT_EQ (core->module != nullptr, c.bound);

    if (c.failure != nullptr)
    {
        EXPECT_TRUE (log.Contains (c.failure)) << log.GetLines().joinIntoString ("\n");
    }
    else
    {
        EXPECT_EQ (log.Count ("Failed"), 0) << log.GetLines().joinIntoString ("\n");
    }

    EXPECT_EQ (asked, c.chooserTitle != nullptr ? juce::StringArray (juce::String (c.chooserTitle) + " | " + c.chooserPatterns)
                                                : juce::StringArray());

    if (c.chooserAnswers)
    {
        EXPECT_EQ (prefs.pluginFileLocation, library.getFullPathName()) << "the choice is stored";
    }

    // The engine gets SetHostLevel (2) before Init and, when the processor goes, Shutdown and its
    // own FreeModule.
    processor.reset();
    // The journal's count can exceed the entries it stores, so reading stops at the smaller of the
    // two.
    std::vector<int> events;

    using J = LifecycleJournal::Event;

    // The calls in between (state, values) are not what this order is about.
    for (int i = 0; i < juce::jmin (journal.count, LifecycleJournal::maxEntries); ++i)
        if (journal.entries[i].event != J::otherCall)
            events.push_back (journal.entries[i].event);

    // An unbound case expects no event at all. In ResourceNotChosen the library is good, yet not
    // even its getModule may be called.
    const std::vector<int> expected = c.bound ? std::vector<int> { J::getModule, J::setHostLevel, J::init, J::shutdown, J::freeModule }
                                              : std::vector<int> {};
    EXPECT_EQ (events, expected);
}

// gtest allows only letters, digits and underscores in these suffixes, so each name in the table
// must keep to them and be unique.
INSTANTIATE_TEST_SUITE_P (Cases, DeveloperPath, ::testing::ValuesIn (cases),
                          [] (const ::testing::TestParamInfo<Case>& info) { return std::string (info.param.name); });

TEST (DeveloperPathAtStartup, TheStartupTakesTheDeveloperPathWhenTheSettingSaysSo)
{
    TestSupport::RemoveDemoEngine();
    const auto rezFile = TestSupport::GetTestRoot().getChildFile ("startup.resource");
    juce::MemoryOutputStream rez;
    DataFileFormat::MakeMinimalRez().writeToStream (rez);
    ASSERT_TRUE (rezFile.replaceWithData (rez.getData(), rez.getDataSize()));

    const auto settings = juce::File (TestSupport::GetPluginDataFile().getParentDirectory().getSiblingFile ("Settings"))
                              .getChildFile ("Velmar.settings");
    // This is the XML layout of a JUCE properties file: a PROPERTIES root with one VALUE element
    // per setting, carrying name and val.
    juce::XmlElement doc ("PROPERTIES");
    const std::pair<const char*, juce::String> values[] = {
        { "LoadPluginLocally", "1" },
        { "pluginFileLocation", TestPaths::lifecycleEngine },
        { "pluginResourceFileLocation", rezFile.getFullPathName() } };

    for (const auto& [key, value] : values)
    {
        auto* e = doc.createNewChildElement ("VALUE");
        e->setAttribute ("name", key);
        e->setAttribute ("val", value);
    }

    settings.getParentDirectory().createDirectory();
    ASSERT_TRUE (doc.writeTo (settings));

    {
        // The settings have to be on disk by now, because the startup reads them while the
        // processor is created. The inner scope ends the processor before the files are deleted.
        auto processor = TestSupport::CreateProcessor();
        EXPECT_NE (processor->GetCore()->module, nullptr);
    }

    // Left in place, this setting would send later processors down the developer path too.
    settings.deleteFile();
    rezFile.deleteFile();
}
