/*
 * Checks what an engine gets back from its host: audio written and read by port, answers to
 * numbered queries, and paths picked in file choosers. The port tests lay out a table of channels,
 * open a block with BeginAudioBlock, set sampleIndex and then compare samples in the buffer. Tests
 * that install the demo engine themselves do so before creating the processor, which binds it at
 * start-up, and remove it after the processor has gone. Choosers run with a callback in place of
 * the dialog, so the test decides the choice and what happens while the chooser is open.
 */
#include <gtest/gtest.h>

#include <thread>
#include "DemoEngineProbe.h"
#include "KxHost.h"
#include "KxModule.h"
#include "TestSupport.h"
#include "core/KxCore.h"
#include "core/KxHostCore.h"
#include "core/KxpluginAudioProcessor.h"
#include "core/SharedHelpers.h"
#include "gui/GuiManager.h"

namespace
{
/** A core and host without a processor, with a port table the test lays out. */
struct HostFixture : ::testing::Test
{
    HostFixture()
    {
        core.CreateHost (9);
        core.host->isLoading = false;
        buffer.clear();

        // Port 0 stereo on channels 0-1, port 1 mono on channel 2, port 2 stereo on 3-4.
        SetOutput (0, 2, 0);
        SetOutput (1, 1, 2);
        SetOutput (2, 2, 3);
        // No input channels, and five in the block, as many as the three ports use: 2 + 1 + 2.
        core.BeginAudioBlock (&buffer, nullptr, 0, 5);
    }

    // A port is a channel count and the index of its first channel in the shared buffer. A port
    // never set here has no channels.
    void SetOutput (int port, int channels, int first)
    {
        core.ports.outputChannels[port] = channels;
        core.ports.firstOutputChannel[port] = first;
    }

    void SetInput (int port, int channels, int first)
    {
        core.ports.inputChannels[port] = channels;
        core.ports.firstInputChannel[port] = first;
    }

    KxCore core { nullptr };
    juce::AudioBuffer<float> buffer { 5, 16 };
};
}

TEST_F (HostFixture, OutputPortsScaleStereoAndMixMono)
{
    auto& host = *core.host;
    // The host reads and writes at this index, so it must be set before each call that should land
    // on a given sample.
    host.sampleIndex = 3;

    host.SetAudioOutput (0, 1.0, 0.5);
    host.SetAudioOutput (1, 1.0, 1.0);
    // Neither 24 nor -1 is a valid port; both calls must leave the buffer alone.
    host.SetAudioOutput (24, 1.0, 1.0);
    host.SetAudioOutput (-1, 1.0, 1.0);
    host.SetAudioOutput (5, 1.0, 1.0);   // a port without channels

    // Stereo sides are scaled by 0.2, so 1.0 becomes 0.2 and 0.5 becomes 0.1. The mono port sums
    // first: (1.0 + 1.0) x 0.1 = 0.2.
    EXPECT_FLOAT_EQ (buffer.getSample (0, 3), 0.2f);
    EXPECT_FLOAT_EQ (buffer.getSample (1, 3), 0.1f);
    EXPECT_FLOAT_EQ (buffer.getSample (2, 3), 0.2f) << "mono: (left + right) x 0.1";
    EXPECT_EQ (buffer.getSample (3, 3), 0.0f);
    EXPECT_EQ (buffer.getMagnitude (0, 3), 0.0f) << "only the current sample is written";
}

TEST_F (HostFixture, OutputPortBeyondTheBlocksChannelsWritesNothing)
{
    // The buffer itself still has channel 2, so a stray write would show there. The limit is the
    // channel count given to the block, not the buffer's size.
    core.BeginAudioBlock (&buffer, nullptr, 0, 2);   // port 1 starts at channel 2, outside this block
    core.host->SetAudioOutput (1, 1.0, 1.0);
    EXPECT_EQ (buffer.getMagnitude (2, 0, 16), 0.0f);
}

TEST_F (HostFixture, InputPortsScaleByFiveAndOutOfRangePortsAreSilent)
{
    SetInput (0, 2, 0);
    SetInput (1, 1, 2);
    SetInput (3, 2, 3);   // laid out past the host's three input channels
    // Begun again because the fixture's block has no input channels; this one has three.
    core.BeginAudioBlock (&buffer, nullptr, 3, 5);
    // Times five, port 0 reads 0.5 and -1.0, and mono port 1 gives 0.3 x 5 = 1.5 on both sides.
    // Port 3 would read 2.0 from the 0.4 samples if the input limit were ignored.
    buffer.setSample (0, 7, 0.1f);
    buffer.setSample (1, 7, -0.2f);
    buffer.setSample (2, 7, 0.3f);
    buffer.setSample (3, 7, 0.4f);
    buffer.setSample (4, 7, 0.4f);
    core.host->sampleIndex = 7;

    struct Case { int port; double left, right; };
    const Case cases[] = {
        { 0, 0.5, -1.0 }, { 1, 1.5, 1.5 }, { 2, 0.0, 0.0 }, { 3, 0.0, 0.0 }, { 24, 0.0, 0.0 }, { -3, 0.0, 0.0 },
    };

    for (const auto& c : cases)
    {
        // Starting at 99 shows that a silent port writes zeros instead of leaving the caller's
        // variables as they were.
        double left = 99.0, right = 99.0;
        core.host->GetAudioInput (c.port, &left, &right);
        EXPECT_NEAR (left, c.left, 1e-6) << "port " << c.port;
        EXPECT_NEAR (right, c.right, 1e-6) << "port " << c.port;
    }
}

TEST_F (HostFixture, EngineInputPassesToItsOutputUnchanged)
{
    TestSupport::InstallDemoEngine();
    auto processor = TestSupport::CreateProcessor();
    auto& pcore = *processor->GetCore();
    ASSERT_NE (pcore.module, nullptr);

    // Input on channels 0-1, output on channels 2-3 of one buffer.
    juce::AudioBuffer<float> io (4, 32);
    io.clear();
    for (int i = 0; i < 32; ++i)
    {
        // The two ramps differ in sign and slope, so swapped channels or an index off by one would
        // fail the comparison.
        io.setSample (0, i, 0.01f * (float) i);
        io.setSample (1, i, -0.02f * (float) i);
    }

    // Clears the layout the processor came with. The first input channel stays 0, so input and
    // output don't overlap in the buffer.
    pcore.ports = {};
    pcore.ports.inputChannels[0] = 2;
    pcore.ports.outputChannels[0] = 2;
    pcore.ports.firstOutputChannel[0] = 2;
    pcore.BeginAudioBlock (&io, nullptr, 2, 4);
    pcore.currentSampleMidi = nullptr;

    for (int i = 0; i < 32; ++i)
    {
        pcore.host->sampleIndex = i;
        // The scales cancel out: at sample 10 the left input 0.1 reaches the engine as 0.5, and
        // 0.5 x 0.2 writes 0.1 again.
        pcore.module->ProcessSample();
    }

    for (int i = 0; i < 32; ++i)
    {
        EXPECT_NEAR (io.getSample (2, i), io.getSample (0, i), 1e-6) << i;
        EXPECT_NEAR (io.getSample (3, i), io.getSample (1, i), 1e-6) << i;
    }

    // The block ends while its buffer still exists, and the processor goes before the engine it
    // has bound is removed.
    pcore.EndAudioBlock();
    processor.reset();
    TestSupport::RemoveDemoEngine();
}

TEST (KxHostQueries, QueryHostSelectors)
{
    auto processor = TestSupport::CreateProcessor();   // sets the product identity
    ASSERT_TRUE (processor->GetCore()->CreateHost (9));
    auto& host = *processor->GetCore()->host;
    char folder[2048];
    // Filled without a terminating null, so the text below compares equal only if the host writes
    // its own terminator.
    std::memset (folder, 'x', sizeof (folder));

    EXPECT_EQ (host.QueryHost (4, 0, 0, 0, 0, 0, 0, nullptr, 0, 0, nullptr), 1) << "null buffer still answers 1";
    EXPECT_EQ (host.QueryHost (4, 0, 0, 0, 0, 0, 0, nullptr, 0, 0, folder), 1);

    const auto sep = juce::File::getSeparatorString();
    const auto text = juce::String::fromUTF8 (folder);
    EXPECT_EQ (text, GetMakerDataFolder (false, true) + sep + "Velmar" + sep);
    EXPECT_TRUE (juce::File (text).isAChildOf (TestSupport::GetTestRoot())) << text;

    EXPECT_EQ (host.QueryHost (6, 0, 0, 0, 0, 0, 0, nullptr, 0, 0, nullptr), 0) << "not the application";
    EXPECT_EQ (host.QueryHost (2, 0, 0, 0, 0, 0, 0, nullptr, 0, 0, nullptr), 0);
    EXPECT_EQ (host.QueryHost (99, 0, 0, 0, 0, 0, 0, nullptr, 0, 0, nullptr), 0);

    {
        // Three messages leave two lines: null text logs nothing. The last message stops inside a
        // three-byte UTF-8 character, and its two stray bytes come through as one character each.
        TestSupport::CapturingLogger log;
        EXPECT_EQ (host.QueryHost (3, 0, 0, 0, 0, 0, 0, "engine says hello", 0, 0, nullptr), 0);
        EXPECT_EQ (host.QueryHost (3, 0, 0, 0, 0, 0, 0, nullptr, 0, 0, nullptr), 0);
        EXPECT_EQ (host.QueryHost (3, 0, 0, 0, 0, 0, 0, "cut \xe2\x82", 0, 0, nullptr), 0);
        EXPECT_EQ (log.GetLinesOfThisThread(), juce::StringArray ("engine says hello", "cut " + juce::String::charToString (0xe2)
                                                                             + juce::String::charToString (0x82)));
    }

    processor.reset();
}

TEST_F (HostFixture, FileChoosersRefuseOtherThreadsAndNullBuffers)
{
    auto& host = *core.host;
    // A null result buffer is refused even on the message thread, where a chooser could otherwise
    // open.
    EXPECT_FALSE (host.BrowseForFileToOpen ("t", "", "*.wav", nullptr));
    EXPECT_FALSE (host.BrowseForFileToSave ("t", "", "*.wav", nullptr));

    char result[2048] = "untouched";
    // Both start as true, so the false values below must come from the calls.
    bool openResult = true, saveResult = true;
    std::thread other ([&] {
        openResult = host.BrowseForFileToOpen ("t", "", "*.wav", result);
        saveResult = host.BrowseForFileToSave ("t", "", "*.wav", result);
    });
    other.join();

    EXPECT_FALSE (openResult);
    EXPECT_FALSE (saveResult);
    EXPECT_STREQ (result, "untouched");
}

TEST (KxHostFileChoice, WhichChosenPathsReachTheEngine)
{
    const auto folder = TestSupport::GetTestRoot().getChildFile ("choices");
    folder.createDirectory();
    const auto existing = folder.getChildFile ("a.wav");
    existing.create();

    struct Case { juce::File file; bool open, save; const char* what; };
    // Opening needs a path that exists. Saving also takes a new name, provided its folder exists.
    const Case cases[] = {
        { existing, true, true, "existing file" },
        { folder, true, true, "existing folder" },
        { folder.getChildFile ("new.wav"), false, true, "new name in an existing folder" },
        { folder.getChildFile ("missing/new.wav"), false, false, "new name in a missing folder" },
        { juce::File(), false, false, "nothing chosen" },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (IsUsableChosenPath (c.file, false), c.open) << c.what;
        EXPECT_EQ (IsUsableChosenPath (c.file, true), c.save) << c.what;
    }
}

class EngineFileChooser : public TestSupport::EngineTest {};

TEST_F (EngineFileChooser, ChoiceReachesTheEngineAndMessageDialogsWaitMeanwhile)
{
    const auto chosen = TestSupport::GetTestRoot().getChildFile ("chosen.wav");
    chosen.create();
    auto* core = processor->GetCore();

    struct Case { juce::File choice; bool forSave, expected; const char* what; };
    const Case cases[] = {
        { chosen, false, true, "an existing file opened" },
        { chosen.getSiblingFile ("new.wav"), true, true, "a new file saved" },
        { chosen.getSiblingFile ("new.wav"), false, false, "a missing file opened" },
        { juce::File(), false, false, "cancelled" },
    };

    for (const auto& c : cases)
    {
        char result[2048] = "untouched";
        bool openWhileShown = false;
        // The callback runs while the chooser counts as open, so it can sample the flag before
        // returning the choice.
        const bool answer = RunEngineFileChooser (core, "t", "", "*.wav", result, c.forSave, [&] (juce::FileChooser&)
        {
            openWhileShown = core->guiManager->bFileChooserOpen;
            return c.choice;
        });

        EXPECT_EQ (answer, c.expected) << c.what;
        // A refused or cancelled choice must leave the engine's buffer as it was, not empty it.
        EXPECT_STREQ (result, c.expected ? c.choice.getFullPathName().toRawUTF8() : "untouched") << c.what;
        EXPECT_TRUE (openWhileShown) << c.what;
        EXPECT_FALSE (core->guiManager->bFileChooserOpen) << c.what << ": lowered when the chooser closes";
    }
}

TEST_F (EngineFileChooser, InstanceDeletedDuringTheModalLoopIsNotTouchedAfterIt)
{
    // The host may delete the instance from the message loop the modal chooser runs. Under the
    // address sanitizer any use of the deleted core or editor root after the loop aborts.
    const auto chosen = TestSupport::GetTestRoot().getChildFile ("chosen.wav");
    chosen.create();

    for (const bool forSave : { false, true })
    {
        // The first pass uses the fixture's processor; its callback deletes that one, so the
        // second pass needs a new one.
        if (processor == nullptr)
            processor = TestSupport::CreateProcessor();

        char result[2048] = "untouched";
        TestSupport::CapturingLogger log;
        const bool answer = RunEngineFileChooser (processor->GetCore(), "t", "", "*.wav", result, forSave,
                                                  [&] (juce::FileChooser&)
        {
            // The returned file exists and would be accepted for opening and saving alike, so a
            // false answer can only come from noticing that the instance is gone.
            processor.reset();
            return chosen;
        });

        EXPECT_FALSE (answer);
        EXPECT_STREQ (result, "untouched");
        EXPECT_TRUE (log.Contains ("File chooser closed after its instance was deleted"));
    }
}

TEST (KxHostQueries, TheDemoEngineAsksForItsDataFolderAtInit)
{
    TestSupport::InstallDemoEngine();
    auto processor = TestSupport::CreateProcessor();
    ASSERT_NE (processor->GetCore()->module, nullptr);

    DemoEngineProbe::Counters counters {};
    // The engine copies its counters into the struct. This test never queries the folder itself,
    // so a filled dataFolder means the engine asked for it while starting.
    processor->GetCore()->module->Dispatch (nullptr, DemoEngineProbe::readCounters, 0.0, 0, 0, 0, &counters);
    EXPECT_TRUE (juce::String::fromUTF8 (counters.dataFolder).endsWith ("Velmar" + juce::File::getSeparatorString()));
    EXPECT_STREQ (processor->GetCore()->host->GetProductName(), "Velmar");

    processor.reset();
    TestSupport::RemoveDemoEngine();
}
