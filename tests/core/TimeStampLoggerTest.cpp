/*
 * Checks the run log from its line prefix and file name up to whole processors that write into it.
 * The fixture creates the settings object, and the tests then switch the log on and off through
 * StartSessionLog and look at the files that result. The current logger, the settings object and
 * the product's folder are shared by the whole process, so the tests insist on a clean start and
 * remove what they made. PrefixedLines does the reading for the content checks: it skips the
 * welcome block and fails the test for a line without a time prefix. The last tests add concurrent
 * writers and two processors at once.
 */
#include "core/TimeStampLogger.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include "TestSupport.h"
#include "core/KxPrefs.h"
#include "core/KxpluginAudioProcessor.h"
#include "core/SharedHelpers.h"
#include "online/KxInternet.h"

namespace
{
juce::File ProductFolder()
{
    // The folder name has to match the product name the fixture gives to SetProductIdentity, or
    // the tests would look in a folder the log does not use.
    return juce::File (GetMakerDataFolder (false, true)).getChildFile ("Velmar");
}

juce::File LogsFolder() { return ProductFolder().getChildFile ("Logs"); }

juce::Array<juce::File> LogFiles (const juce::File& folder = LogsFolder())
{
    auto files = folder.findChildFiles (juce::File::findFiles, false, "*.txt");
    // The names contain the start time from year down to second, so sorting by path puts older
    // logs first. Only logs of the same second can come out otherwise.
    files.sort();
    return files;
}

/** No logger but the run log's own is installed, so the run log can start. */
bool NoOtherLogger()
{
    auto* current = juce::Logger::getCurrentLogger();
    // The forwarder stays installed after a run log has ended, so finding it here does not mean
    // that a log is running.
    return current == nullptr || current == &GetSessionLogForwarder();
}

bool HasTimePrefix (const juce::String& line)
{
    // The form is "09:05:03.007 ": two colons at 2 and 5, the dot at 8 and the space at 12, with
    // digits in between. A line shorter than 13 characters fails on the length.
    const auto prefix = line.substring (0, 13);
    return prefix.length() == 13 && prefix[2] == ':' && prefix[5] == ':' && prefix[8] == '.' && prefix[12] == ' '
           && prefix.removeCharacters (":. ").containsOnly ("0123456789");
}

/** The log's lines after the welcome block, each without its time prefix; fails the test for
    a line that has none. */
juce::StringArray PrefixedLines (const juce::File& log)
{
    juce::StringArray lines;
    lines.addLines (log.loadFileAsString());

    juce::StringArray result;
    bool inHeader = true;

    for (const auto& line : lines)
    {
        if (inHeader)
        {
            // The "Log started: " line ends the block and is skipped itself, as the loop moves on
            // in either case. A file without that line gives an empty result.
            inHeader = ! line.startsWith ("Log started: ");
            continue;
        }

        if (line.isEmpty())
            continue;

        // A bad line marks the test as failed but is still added, so the caller's own checks go on
        // and show more of the problem.
        EXPECT_TRUE (HasTimePrefix (line)) << line;
        result.add (line.substring (13));
    }

    return result;
}

/** A settings object with the product identity and no run log; cleans the logs folder. */
class RunLogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A failed assertion in SetUp keeps the test body from running, so no test works on state
        // left behind by another.
        ASSERT_TRUE (NoOtherLogger()) << "another logger would keep the run log from starting";
        ASSERT_FALSE (IsSessionLogRunning());
        ASSERT_EQ (KxPrefs::GetInstanceIfExists(), nullptr);
        // The old folder goes before the settings object exists, so the files counted later come
        // from this test alone.
        ProductFolder().deleteRecursively();
        prefs = KxPrefs::GetInstance();
        prefs->SetProductIdentity ("Velmar", "Velmar", "1.1.2", "7093", "7095", "7094");
    }

    void TearDown() override
    {
        // Deleting the settings object must also end the run log. That is checked before the
        // folder is removed, so that no open log is left in it.
        KxPrefs::DeleteInstance();
        EXPECT_FALSE (IsSessionLogRunning());
        ProductFolder().deleteRecursively();
    }

    /** Old logs named for a start at 2020-01-01 00:00:00 plus index minutes. */
    static std::vector<juce::File> MakeOldLogs (int count)
    {
        std::vector<juce::File> files;
        LogsFolder().createDirectory();

        for (int i = 0; i < count; ++i)
        {
            // Months count from 0 in juce::Time, so this is January. Index 3 gives
            // "Log2020-01-01_00-03-00.txt". The index is used as the minute, so it should stay
            // below 60.
            const juce::Time start (2020, 0, 1, 0, i, 0, 0, true);
            auto file = LogsFolder().getChildFile ("Log" + start.formatted ("%Y-%m-%d_%H-%M-%S") + ".txt");
            EXPECT_TRUE (file.replaceWithText ("old log " + juce::String (i)));
            // Modified in the reverse order, so only the names tell the age.
            file.setLastModificationTime (juce::Time (2021, 0, 1, 0, 0, 0, 0, true) - juce::RelativeTime::minutes (i));
            files.push_back (file);
        }

        return files;
    }

    // Not owned here: TearDown destroys the object through DeleteInstance.
    KxPrefs* prefs = nullptr;
};

TEST (RunLogLine, PrefixIsTheLocalTimeWithThreeDigitMilliseconds)
{
    const struct { int millisecond; const char* expected; } cases[]
    {
        { 0,   "09:05:03.000 " },
        { 7,   "09:05:03.007 " },
        { 45,  "09:05:03.045 " },
        { 450, "09:05:03.450 " },
        { 999, "09:05:03.999 " },
    };

    for (const auto& c : cases)
        EXPECT_EQ (TimeStampLogger::MakeTimePrefix (juce::Time (2024, 2, 5, 9, 5, 3, c.millisecond, true)), c.expected)
            << c.millisecond;
}

TEST (RunLogName, IsTheStartTimeAndNeverAnExistingFile)
{
    const auto folder = TestSupport::GetTestRoot().getChildFile ("log-names");
    folder.deleteRecursively();
    folder.createDirectory();
    // Month 2 is March, hence the 03 in the names. The 500 milliseconds do not appear in them.
    const juce::Time start (2024, 2, 5, 14, 3, 9, 500, true);

    const char* expected[] { "Log2024-03-05_14-03-09.txt", "Log2024-03-05_14-03-09(2).txt", "Log2024-03-05_14-03-09(3).txt" };

    for (const auto* name : expected)
    {
        const auto file = GetNewLogFile (folder, start);
        EXPECT_EQ (file.getFileName(), name);
        // Creating the file takes the name, so the next pass with the same start time has to move
        // on to "(2)" and then "(3)".
        file.create();
    }

    folder.deleteRecursively();
}

TEST_F (RunLogTest, ANewLogHasTheWelcomeBlockThenTheHeaderThenTheLines)
{
    // The second argument switches the log on or off and the third says whether that choice is
    // stored in LoggingOn.
    StartSessionLog (*prefs, true, true);
    EXPECT_TRUE (prefs->LoggingOn);
    ASSERT_TRUE (IsSessionLogRunning());
    EXPECT_EQ (juce::Logger::getCurrentLogger(), &GetSessionLogForwarder());

    juce::Logger::writeToLog ("first line of the run");
    const auto files = LogFiles();
    ASSERT_EQ (files.size(), 1);
    EXPECT_TRUE (files[0].getFileName().startsWith ("Log"));

    const auto text = files[0].loadFileAsString();
    EXPECT_TRUE (text.contains ("\nVelmar 1.1.2 firing up - caution!")) << text;

    const auto lines = PrefixedLines (files[0]);
    // The order counts, and each line is compared only by its beginning, because the rest of many
    // of them depends on the machine.
    const juce::StringArray expectedStarts
    {
        "Velmar version = 1.1.2",
        "O/S = Linux (64 bits)",
        "Actual Computer Name = " + juce::SystemStats::getComputerName(),
        "Clean Computer Name = ",
        "Host Name = " + juce::SystemStats::getComputerName(),
        "Display Language = ",
        "Num CPUS = " + juce::String (juce::SystemStats::getNumCpus()) + " # Physical CPUS = ",
        "CPU Speed = ",
        "RAM = " + juce::String (juce::SystemStats::getMemorySizeInMegabytes()) + " MB",
        "CPU Model = ",
        "CPU Vendor = ",
        "SSE: ",
        "Build = Linux",
    };

    // The lines are indexed next, so a log that is too short has to end the test here.
    ASSERT_GE (lines.size(), expectedStarts.size()) << text;

    for (int i = 0; i < expectedStarts.size(); ++i)
        EXPECT_TRUE (lines[i].startsWith (expectedStarts[i])) << lines[i];

    const auto& displays = juce::Desktop::getInstance().getDisplays().displays;
    // There are 13 fixed lines, two for each display and the one written above. With one display
    // that makes 16: indexes 13 and 14 describe the display and 15 is the test's own line.
    ASSERT_EQ (lines.size(), expectedStarts.size() + 2 * displays.size() + 1) << text;

    int mainDisplays = 0;

    for (int d = 0; d < displays.size(); ++d)
    {
        const auto& dpiLine = lines[expectedStarts.size() + 2 * d];
        const auto& sizeLine = lines[expectedStarts.size() + 2 * d + 1];
        EXPECT_TRUE (dpiLine.startsWith ("Display " + juce::String (d) + " DPI = ")) << dpiLine;
        EXPECT_TRUE (sizeLine.startsWith ("Display " + juce::String (d) + "  Size = ")) << sizeLine;
        mainDisplays += sizeLine.endsWith (" (MAIN)") ? 1 : 0;
    }

    // A machine without displays has no main one; otherwise exactly one line carries the mark.
    EXPECT_EQ (mainDisplays, displays.isEmpty() ? 0 : 1);
    EXPECT_EQ (lines[lines.size() - 1], "first line of the run");
}

TEST_F (RunLogTest, OneFilePerRunOfLoggingAndNoneWhenOff)
{
    StartSessionLog (*prefs, false, true);
    juce::Logger::writeToLog ("nobody keeps this");
    EXPECT_FALSE (prefs->LoggingOn);
    EXPECT_FALSE (IsSessionLogRunning());
    EXPECT_TRUE (LogFiles().isEmpty());

    StartSessionLog (*prefs, true, false);
    // Starting a log that already runs changes nothing, so a repeated call must not open a second
    // file.
    StartSessionLog (*prefs, true, false);
    EXPECT_FALSE (prefs->LoggingOn) << "not stored";
    EXPECT_EQ (LogFiles().size(), 1) << "the running log continues";

    StartSessionLog (*prefs, false, false);
    StartSessionLog (*prefs, true, false);
    EXPECT_EQ (LogFiles().size(), 2) << "off and on again starts a second file";
}

TEST_F (RunLogTest, StartingPrunesToTheNineteenNewestByTheTimeInTheName)
{
    // Nineteen old logs are kept and the new one makes twenty: 25 lose 6, 20 lose 1, and 19 or
    // fewer lose none.
    const struct { int before; int deleted; } cases[] { { 25, 6 }, { 20, 1 }, { 19, 0 }, { 3, 0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.before);
        LogsFolder().deleteRecursively();
        const auto old = MakeOldLogs (c.before);
        LogsFolder().getChildFile ("notes.md").replaceWithText ("not a log");

        StartSessionLog (*prefs, true, false);
        // The log is switched off before the files are counted, so the next pass can delete the
        // folder and start again with a log of its own.
        StartSessionLog (*prefs, false, false);

        // The added one is the new log: 25 - 6 + 1 = 20, and 3 - 0 + 1 = 4.
        EXPECT_EQ (LogFiles().size(), c.before - c.deleted + 1);

        // Index 0 has the oldest name, so the deleted logs must be exactly the first ones.
        for (int i = 0; i < c.before; ++i)
            EXPECT_EQ (old[(size_t) i].exists(), i >= c.deleted) << old[(size_t) i].getFileName();

        EXPECT_TRUE (LogsFolder().getChildFile ("notes.md").exists());
    }
}

TEST_F (RunLogTest, ClearLogsEmptiesTheFolderAndRestartsOnlyALogThatWasOn)
{
    MakeOldLogs (5);
    StartSessionLog (*prefs, true, true);
    // The folder holds five old logs and the running one. Clearing removes all six and then opens
    // a fresh file, which is the single one counted below.
    prefs->ClearLogs();

    EXPECT_TRUE (prefs->LoggingOn);
    ASSERT_EQ (LogFiles().size(), 1);
    juce::Logger::writeToLog ("after clearing");
    EXPECT_TRUE (LogFiles()[0].loadFileAsString().contains ("after clearing"));

    StartSessionLog (*prefs, false, true);
    MakeOldLogs (2);
    prefs->ClearLogs();

    EXPECT_FALSE (prefs->LoggingOn);
    // With logging off, nothing is started again, so the folder itself stays away.
    EXPECT_FALSE (LogsFolder().exists());
    EXPECT_FALSE (IsSessionLogRunning());
}

TEST_F (RunLogTest, AFolderThatCannotBeMadeFallsBackToTheTemporaryFolder)
{
    // A file where the product folder should be: the logs folder cannot be created under it.
    ProductFolder().getParentDirectory().createDirectory();
    ASSERT_TRUE (ProductFolder().replaceWithText ("in the way"));

    const auto temp = TestSupport::GetTestRoot().getChildFile ("tmp");
    temp.createDirectory();
    {
        // The variable is changed only inside this block, so the later parts of the test run with
        // the former value.
        const TestSupport::ScopedEnv tmpdir ("TMPDIR", temp.getFullPathName());
        StartSessionLog (*prefs, true, false);
        juce::Logger::writeToLog ("kept in the fallback");
        StartSessionLog (*prefs, false, false);
    }

    // The user's id is part of the name, so users who share one temporary folder get separate log
    // folders.
    const auto privateFolder = temp.getChildFile ("Velmar-" + juce::String ((int) geteuid()));
    const auto logs = LogFiles (privateFolder.getChildFile ("Logs"));
    ASSERT_EQ (logs.size(), 1);
    EXPECT_TRUE (logs[0].loadFileAsString().contains ("kept in the fallback"));
    EXPECT_EQ (privateFolder.getFileName(), "Velmar-" + juce::String ((int) geteuid()));

    ProductFolder().deleteFile();
    temp.deleteRecursively();
}

TEST_F (RunLogTest, TheFallbackRefusesAFolderSomeoneElseCouldHavePlanted)
{
    ProductFolder().getParentDirectory().createDirectory();
    ASSERT_TRUE (ProductFolder().replaceWithText ("in the way"));

    const auto temp = TestSupport::GetTestRoot().getChildFile ("tmp");
    const auto elsewhere = TestSupport::GetTestRoot().getChildFile ("elsewhere");
    temp.createDirectory();
    elsewhere.createDirectory();

    // The private folder's name is a link to another folder, as an attacker would plant it.
    const auto planted = temp.getChildFile ("Velmar-" + juce::String ((int) geteuid()));
    // The link lies at the very path the fallback would use and leads to the other folder, so
    // anything written through it would appear there.
    ASSERT_TRUE (elsewhere.createSymbolicLink (planted, true));

    {
        const TestSupport::ScopedEnv tmpdir ("TMPDIR", temp.getFullPathName());
        StartSessionLog (*prefs, true, false);
        juce::Logger::writeToLog ("must not land anywhere");
        StartSessionLog (*prefs, false, false);
    }

    // Folders are counted as well as files, so even an empty Logs folder behind the link would
    // fail the test.
    EXPECT_EQ (elsewhere.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0)
        << "nothing was written through the link";
    EXPECT_FALSE (IsSessionLogRunning()) << "no run log without a safe folder";

    ProductFolder().deleteFile();
    // This removes the link and not the folder it leads to; that one is deleted separately below.
    planted.deleteFile();
    temp.deleteRecursively();
    elsewhere.deleteRecursively();
}

TEST_F (RunLogTest, ALoggerLaidOverTheRunLogNeverGetsBackADeletedOne)
{
    StartSessionLog (*prefs, true, false);
    const auto file = LogFiles()[0];

    {
        TestSupport::CapturingLogger capture;
        // The run log ends while another logger lies over it. What the capturing logger puts back
        // later must therefore be an object that outlives the log, which is the forwarder.
        StartSessionLog (*prefs, false, false);
        EXPECT_FALSE (IsSessionLogRunning());
        juce::Logger::writeToLog ("captured");
        EXPECT_TRUE (capture.Contains ("captured"));

        StartSessionLog (*prefs, true, false);
        EXPECT_FALSE (IsSessionLogRunning()) << "no run log starts under another logger";
    }

    // The capturing logger gave the run log's logger back; writing through it must be safe and
    // reach no file while logging is off, and the next start writes a new file.
    EXPECT_EQ (juce::Logger::getCurrentLogger(), &GetSessionLogForwarder());
    // No log runs at this point, so the line must be missing from the first file and also from the
    // one opened next.
    juce::Logger::writeToLog ("late line");
    StartSessionLog (*prefs, true, false);
    const auto files = LogFiles();
    ASSERT_EQ (files.size(), 2);
    // The new file is found by not being the first one. Two logs of the same second may differ
    // only by "(2)", and that name sorts before the plain one.
    const auto second = files[0] == file ? files[1] : files[0];
    juce::Logger::writeToLog ("line of the second log");
    StartSessionLog (*prefs, false, false);
    EXPECT_FALSE (IsSessionLogRunning());
    EXPECT_FALSE (file.loadFileAsString().contains ("late line"));
    EXPECT_FALSE (second.loadFileAsString().contains ("late line"));
    EXPECT_TRUE (second.loadFileAsString().contains ("line of the second log"));
}

/** Runs under ThreadSanitizer too (tools/test.sh): other threads log while the message thread
    switches the run log off and on and clears the logs. */
class RunLogThreads : public RunLogTest
{
protected:
    /** Returns once the writers have written this many more lines. */
    void WaitForLines (int count)
    {
        // The count goes up after a line has been written, so reaching the target means that many
        // writes have returned. There is no time limit: the writers must be running, or this waits
        // forever.
        const int target = written.load() + count;

        while (written.load() < target)
            std::this_thread::yield();
    }

    std::atomic<int> written { 0 };
};

TEST_F (RunLogThreads, LinesFromOtherThreadsWhileTheLogIsSwitchedOffAndOnAndCleared)
{
    // On before any writer starts, as the product's start-up does.
    StartSessionLog (*prefs, true, true);

    std::atomic<bool> stop { false };
    std::vector<std::thread> writers;

    for (int t = 0; t < 4; ++t)
    {
        // The number t is captured by value because the loop goes on changing it, while stop is
        // shared so that one store ends all four writers.
        writers.emplace_back ([this, &stop, t]
        {
            for (int i = 0; ! stop.load(); ++i)
            {
                juce::Logger::writeToLog ("writer " + juce::String (t) + " line " + juce::String (i));
                ++written;
                std::this_thread::sleep_for (std::chrono::microseconds (200));   // fewer lines on the console
            }
        });
    }

    // Each round lets lines arrive while the log is on, while it is off and after it is on again,
    // then clears in the middle of the writing. A round ends with the log running, so the next
    // begins in the same state.
    for (int round = 0; round < 6; ++round)
    {
        WaitForLines (20);
        StartSessionLog (*prefs, false, true);
        WaitForLines (20);
        StartSessionLog (*prefs, true, true);
        WaitForLines (20);
        prefs->ClearLogs();
    }

    // These lines come after the last clearing, so the file that remains is certain to hold some
    // from the writers.
    WaitForLines (20);
    stop = true;

    // All writers have to be finished before the closing line is written, or it might not be the
    // last one in the file.
    for (auto& writer : writers)
        writer.join();

    juce::Logger::writeToLog ("after the writers");

    // ClearLogs left exactly the log it started; every line in it is whole, with its prefix.
    const auto files = LogFiles();
    ASSERT_EQ (files.size(), 1);
    const auto lines = PrefixedLines (files[0]);
    int writerLines = 0;

    // The question mark stands for one character, which is enough for the writer numbers 0 to 3.
    for (const auto& line : lines)
        writerLines += line.matchesWildcard ("writer ? line *", false) ? 1 : 0;

    EXPECT_GT (writerLines, 0);
    EXPECT_EQ (lines[lines.size() - 1], "after the writers");
}

TEST (RunLogProcessors, TwoProcessorsInOneProcessWriteOneLog)
{
    ASSERT_TRUE (NoOtherLogger());
    ASSERT_FALSE (IsSessionLogRunning());
    ASSERT_EQ (KxPrefs::GetInstanceIfExists(), nullptr);
    ProductFolder().deleteRecursively();
    TestSupport::RemoveDemoEngine();

    auto first = TestSupport::CreateProcessor();
    // Both processors exist at the same time, so the second one joins the log that the first one
    // started.
    auto second = TestSupport::CreateProcessor();
    first.reset();
    second.reset();

    EXPECT_FALSE (IsSessionLogRunning());
    const auto files = LogFiles();
    ASSERT_EQ (files.size(), 1);

    const auto lines = PrefixedLines (files[0]);
    const auto all = lines.joinIntoString ("\n");
    EXPECT_EQ (lines.indexOf ("Velmar version = 1.1.2"), 0) << all;
    EXPECT_TRUE (lines.contains ("Instance ID = (1) STARTING UP Velmar: wrapper type = Undefined")) << all;
    EXPECT_TRUE (lines.contains ("Instance ID = (2) STARTING UP Velmar: wrapper type = Undefined")) << all;
    EXPECT_TRUE (lines.contains ("Instance ID = (1) SHUTTING DOWN Velmar: wrapper type = Undefined")) << all;
    EXPECT_TRUE (lines.contains ("Instance ID = (2) SHUTTING DOWN Velmar: wrapper type = Undefined")) << all;

    int instanceTypeLines = 0;

    for (const auto& line : lines)
        instanceTypeLines += line.startsWith ("Instance type = ") ? 1 : 0;

    EXPECT_EQ (instanceTypeLines, 2) << all;
    // The settings object writes its last line while it is being destroyed, so the log must stay
    // open until that point, after both processors have shut down.
    EXPECT_EQ (lines[lines.size() - 1], "~KxPrefs() Final exit") << all;

    ProductFolder().deleteRecursively();
}
}
