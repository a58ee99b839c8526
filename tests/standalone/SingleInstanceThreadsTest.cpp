// One instance per user: the first start holds the lock and listens; a later one hands over its
// command line, which arrives on the listening thread.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "TestSupport.h"
#include "standalone/SingleInstance.h"

namespace
{
class SingleInstanceThreads : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = TestSupport::GetTestRoot().getChildFile ("instance");
        folder.createDirectory();
        ::chmod (folder.getFullPathName().toRawUTF8(), 0700);
    }

    /** The command lines the first instance received, in order. */
    juce::StringArray Received()
    {
        const juce::ScopedLock sl (lock);
        return received;
    }

    std::function<void (const juce::String&)> Collect()
    {
        return [this] (const juce::String& line)
        {
            const juce::ScopedLock sl (lock);
            received.add (line);
        };
    }

    juce::File folder;
    juce::CriticalSection lock;
    juce::StringArray received;
};

TEST_F (SingleInstanceThreads, LaterStartsHandOverTheirCommandLinesAndTheLastToGoFreesTheLock)
{
    {
        SingleInstance first ("Velmar", folder);
        ASSERT_EQ (first.Begin ("", Collect()), SingleInstance::Start::first);

        for (const juce::String line : { "\"/home/u/my presets/a.velmarpreset\"", "/tmp/b.zip -x", "" })
        {
            SingleInstance later ("Velmar", folder);
            EXPECT_EQ (later.Begin (line, [] (const juce::String&) { ADD_FAILURE() << "a later start listens"; }),
                       SingleInstance::Start::handedOver);
        }

        // The reply comes after the line is taken: every line is there once the starts are done.
        EXPECT_EQ (Received(), juce::StringArray ({ "\"/home/u/my presets/a.velmarpreset\"", "/tmp/b.zip -x", "" }));
    }

    // The first has gone, and its socket with it: the next start is the running instance.
    EXPECT_FALSE (folder.getChildFile ("Velmar.socket").exists());
    SingleInstance next ("Velmar", folder);
    EXPECT_EQ (next.Begin ("", Collect()), SingleInstance::Start::first);
}

TEST_F (SingleInstanceThreads, AnOverlongCommandLineIsRefusedAndTheStartFails)
{
    SingleInstance first ("Velmar", folder);
    ASSERT_EQ (first.Begin ("", Collect()), SingleInstance::Start::first);

    SingleInstance later ("Velmar", folder);
    EXPECT_EQ (later.Begin (juce::String::repeatedString ("a", SingleInstance::maxCommandLineBytes + 1), {}),
               SingleInstance::Start::failed);
    EXPECT_TRUE (Received().isEmpty());

    // The listener takes the next one as before.
    SingleInstance another ("Velmar", folder);
    EXPECT_EQ (another.Begin ("/tmp/c.velmarpreset", {}), SingleInstance::Start::handedOver);
    EXPECT_EQ (Received(), juce::StringArray ({ "/tmp/c.velmarpreset" }));
}

TEST_F (SingleInstanceThreads, AStaleSocketOfACrashedInstanceIsReplaced)
{
    folder.getChildFile ("Velmar.socket").replaceWithText ("left behind");

    SingleInstance first ("Velmar", folder);
    ASSERT_EQ (first.Begin ("", Collect()), SingleInstance::Start::first);

    SingleInstance later ("Velmar", folder);
    EXPECT_EQ (later.Begin ("x", {}), SingleInstance::Start::handedOver);
    EXPECT_EQ (Received(), juce::StringArray ({ "x" }));
}

TEST_F (SingleInstanceThreads, StartsThatReachOneSettingsFolderThroughALinkAreOneInstance)
{
    // HOME (or XDG_CONFIG_HOME) through a symbolic link: both spellings end in one settings file.
    const auto home = TestSupport::GetTestRoot().getChildFile ("real-home");
    const auto settings = home.getChildFile (".config/ZembraAudio/Velmar/Settings");
    ASSERT_TRUE (settings.createDirectory());
    const auto link = TestSupport::GetTestRoot().getChildFile ("home-link");
    link.deleteFile();
    ASSERT_TRUE (home.createSymbolicLink (link, true));

    const auto viaLink = link.getChildFile (".config/ZembraAudio/Velmar/Settings");

    SingleInstance first (SingleInstance::NameFor ("Velmar", settings), folder);
    ASSERT_EQ (first.Begin ("", Collect()), SingleInstance::Start::first);

    SingleInstance throughLink (SingleInstance::NameFor ("Velmar", viaLink), folder);
    EXPECT_EQ (throughLink.Begin ("via link", {}), SingleInstance::Start::handedOver);
    EXPECT_EQ (Received(), juce::StringArray ({ "via link" }));

    // A folder the settings have not made yet resolves through the part that exists.
    EXPECT_EQ (SingleInstance::NameFor ("Velmar", viaLink.getChildFile ("Profile 2")),
               SingleInstance::NameFor ("Velmar", settings.getChildFile ("Profile 2")));

    // Another settings folder is another instance.
    SingleInstance other (SingleInstance::NameFor ("Velmar", settings.getSiblingFile ("Other")), folder);
    EXPECT_EQ (other.Begin ("", {}), SingleInstance::Start::first);
}
}
