// The plug-in properties shared by every instance through one file: exchange between instances,
// kinds of values, the file's replacement and a damaged file.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "KxHost.h"
#include "KxModuleOpcode.h"
#include "TestSupport.h"
#include "core/KxCore.h"
#include "core/PluginPropertiesFile.h"
#include "gui/GuiManager.h"
#include "gui/GuiTestControls.h"
#include "gui/KxContainer.h"

using namespace GuiTest;

namespace
{
// The timer id that the panel's timerCallback takes as its cue to look at the file again.
constexpr int watchTimer = 1001;

/** One product instance with an engine of the test's own that notes what it hears. */
struct Instance
{
    // The engine is bound in the body, once both members are constructed.
    Instance() { BindInProcess (core, &engine); }
    // Unbinds first, because engine is declared after core and is therefore destroyed before it;
    // core would otherwise hold a pointer to a dead engine while shutting down.
    ~Instance() { BindInProcess (core, nullptr); }

    KxContainer& Panel() { return *core.guiManager->GetContainer(); }
    KxHost& Host() { return *core.host; }
    /** One tick of the watch, as the panel's timer gives it. */
    void Watch() { Panel().timerCallback (watchTimer); }
    // Counts the journal entries that equal the opcode's number as text. The count runs from
    // construction and is not reset by Watch, so tests compare running totals.
    int ChangesHeard() const
    {
        int heard = 0;

        for (const auto& entry : engine.journal)
            heard += entry == juce::String ((int) KxModuleOpcode::PluginPropertiesChanged) ? 1 : 0;

        return heard;
    }

    KxCore core { nullptr };
    FakeEngine engine;
};

// Tells a replaced file from one rewritten in place, which keeps its inode. Gives 0 when the file
// cannot be examined, so two missing files would compare equal.
ino_t InodeOf (const juce::File& file)
{
    struct stat info {};
    return ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 ? info.st_ino : 0;
}

// The instances all use one default path, so the file is deleted before and after each test;
// otherwise properties would carry over from one test to the next.
class PluginProperties : public ::testing::Test
{
protected:
    void SetUp() override { File().deleteFile(); }
    void TearDown() override { File().deleteFile(); }

    static juce::File File() { return PluginPropertiesFile::GetDefaultPath(); }
};
}

TEST_F (PluginProperties, LiveInTheUserSettingsFolder)
{
    EXPECT_EQ (File().getFileName(), "plugin_properties");
    EXPECT_EQ (File().getParentDirectory().getFileName(), "Settings");
    // The fixture deletes this file, so it must lie inside the test root and not in a user's real
    // settings.
    EXPECT_TRUE (File().isAChildOf (TestSupport::GetTestRoot()));
}

TEST_F (PluginProperties, AChangeReachesTheOtherInstancesEngineAtTheWatchAndNotTheWriters)
{
    // Both are created while no file exists, so neither starts with a property.
    Instance a, b;

    a.Host().SetPluginProperty ("colour", juce::var ("teal"));
    EXPECT_TRUE (File().existsAsFile());
    EXPECT_FALSE (b.Host().HasPluginProperty ("colour")) << "instances learn of changes through the watch";

    a.Watch();
    b.Watch();
    // a wrote the change itself, so its own watch must not announce it.
    EXPECT_EQ (a.ChangesHeard(), 0);
    EXPECT_EQ (b.ChangesHeard(), 1);
    EXPECT_EQ (b.Host().GetPluginProperty ("colour"), juce::var ("teal"));

    b.Watch();
    EXPECT_EQ (b.ChangesHeard(), 1) << "an unchanged file is not news";

    // Now the other way round. Finding "colour" still set afterwards shows that b's write kept
    // what a had stored.
    b.Host().SetPluginProperty ("size", 3);
    a.Watch();
    EXPECT_EQ (a.ChangesHeard(), 1);
    EXPECT_EQ (a.Host().GetPluginProperty ("size"), juce::var (3));
    EXPECT_EQ (a.Host().GetPluginProperty ("colour"), juce::var ("teal"));
}

TEST_F (PluginProperties, ChangesMadeBeforeTheWatchDoNotWriteOverEachOther)
{
    // No watch runs between the writes, so each instance writes while its view is out of date.
    // Each must take in the file first: b can remove "first" although it has not been told of it.
    Instance a, b;

    a.Host().SetPluginProperty ("first", 1);
    b.Host().SetPluginProperty ("second", 2);
    a.Host().SetPluginProperty ("third", 3);
    EXPECT_TRUE (b.Host().RemovePluginProperty ("first"));

    // Created last, so what it holds comes from the file: "first" was removed, "second" and
    // "third" remain.
    Instance reader;

    for (const auto& [name, present] : { std::pair { "first", false }, { "second", true }, { "third", true } })
        EXPECT_EQ (reader.Host().HasPluginProperty (name), present) << name;

    a.Watch();
    EXPECT_EQ (a.ChangesHeard(), 1) << "the other instance's changes taken in before a write are still news";
    EXPECT_FALSE (a.Host().HasPluginProperty ("first"));
}

TEST_F (PluginProperties, KeepTheKindsAnEngineStores)
{
    Instance instance;
    auto& host = instance.Host();

    juce::MemoryBlock block ("\x01\x02\x03\x04\x05", 5);
    juce::Array<juce::var> array { 1, 2 };

    // given is what is set and stored is what comes back. The array and the block passed as a
    // plain value are not kept, so void is expected for them.
    struct Case { const char* name; juce::var given; juce::var stored; };
    const Case cases[] = {
        { "int", juce::var (7), juce::var (7) },
        { "bool", juce::var (true), juce::var (true) },
        { "double", juce::var (2.5), juce::var (2.5) },
        { "int64", juce::var ((juce::int64) 1 << 40), juce::var ((juce::int64) 1 << 40) },
        { "text", juce::var ("words"), juce::var ("words") },
        { "array", juce::var (array), juce::var() },
        { "blockGivenAsValue", juce::var (block), juce::var() },
    };

    for (const auto& c : cases)
        host.SetPluginProperty (c.name, c.given);

    // Binary data has its own call; the same block given as a value above is dropped.
    host.SetPluginPropertyData ("block", block.getData(), (int) block.getSize());

    // Read back by another instance, from the file.
    Instance reader;

    for (const auto& c : cases)
    {
        const auto value = reader.Host().GetPluginProperty (c.name);
        // The type is compared as well because juce::var equality converts between kinds, so a
        // bool that came back as an int would pass on value alone.
        EXPECT_TRUE (value.hasSameTypeAs (c.stored) && value == c.stored) << c.name << ": " << value.toString();
        // The size is for binary properties, so the other kinds report 0.
        EXPECT_EQ (reader.Host().GetPluginPropertySize (c.name), 0) << c.name;
    }

    // Fatal, because the copy below is given no capacity: a larger block would be written past the
    // five bytes of the array.
    ASSERT_EQ (reader.Host().GetPluginPropertySize ("block"), 5);
    char copy[5] {};
    EXPECT_TRUE (reader.Host().GetPluginPropertyData ("block", copy));
    EXPECT_EQ (juce::MemoryBlock (copy, 5), block);

    // Filled with a marker, so that a failed read which still wrote to the buffer would show.
    char untouched[5] { 9, 9, 9, 9, 9 };
    EXPECT_FALSE (reader.Host().GetPluginPropertyData ("text", untouched));
    EXPECT_FALSE (reader.Host().GetPluginPropertyData ("absent", untouched));
    EXPECT_EQ (untouched[0], 9);
    EXPECT_TRUE (reader.Host().GetPluginProperty ("absent").isVoid());
}

TEST_F (PluginProperties, AreWrittenToAReplacementFileRenamedOverTheOld)
{
    Instance instance;
    instance.Host().SetPluginProperty ("version", 1);
    const auto before = InodeOf (File());

    // A reader of the old file keeps reading all of it.
    juce::FileInputStream oldReader (File());
    ASSERT_TRUE (oldReader.openedOk());

    instance.Host().SetPluginProperty ("version", 2);
    EXPECT_NE (InodeOf (File()), before) << "a new file took the old one's name";

    // Read only after the replacement, yet it must parse as the complete tree with version 1.
    juce::MemoryBlock oldBytes;
    oldReader.readIntoMemoryBlock (oldBytes);
    const auto oldTree = PluginPropertiesFile::Parse (oldBytes.getData(), oldBytes.getSize());
    EXPECT_EQ (oldTree.getProperty ("version"), juce::var (1));

    EXPECT_EQ (File().getParentDirectory().findChildFiles (juce::File::findFiles, false, "*").size(), 1)
        << "no temporary file is left beside it";

    // A rewrite with equal content would still change the inode, so this catches needless writes
    // too.
    const auto stamp = InodeOf (File());
    EXPECT_FALSE (instance.Host().RemovePluginProperty ("absent"));
    EXPECT_EQ (InodeOf (File()), stamp) << "removing nothing writes nothing";
}

TEST_F (PluginProperties, ADamagedFileIsReportedResetAndLaterRewrittenWithEveryonesChanges)
{
    Instance a, b;
    a.Host().SetPluginProperty ("old", 1);
    // Makes b hear of "old" now, which accounts for the first of the two changes expected below.
    b.Watch();

    ASSERT_TRUE (File().replaceWithText ("not a tree at all"));
    // Set up after the damage and before the watch, so it captures the message that the watch
    // logs.
    const TestSupport::CapturingLogger log;

    b.Watch();
    EXPECT_EQ (log.Count ("Invalid plugin_properties file.  Resetting."), 1);
    // One for "old" and one for the reset: losing the properties counts as a change.
    EXPECT_EQ (b.ChangesHeard(), 2);
    EXPECT_FALSE (b.Host().HasPluginProperty ("old"));
    EXPECT_EQ (File().loadFileAsString(), "not a tree at all") << "the file stays as it is until the next change";

    b.Watch();
    EXPECT_EQ (log.Count ("Invalid plugin_properties file.  Resetting."), 1) << "reported once per read";

    // b's write replaces the damaged text. a still remembers "old" from before the damage, so its
    // write must start from the file's content or it would bring "old" back.
    b.Host().SetPluginProperty ("fromB", 2);
    a.Host().SetPluginProperty ("fromA", 3);

    Instance reader;
    EXPECT_TRUE (reader.Host().HasPluginProperty ("fromA"));
    EXPECT_TRUE (reader.Host().HasPluginProperty ("fromB"));
    EXPECT_FALSE (reader.Host().HasPluginProperty ("old"));
}
