// The built deliverables, each with the JUCE library it carries, run the way users run them: the
// plug-ins inside a separate host program with no JUCE of ours (opened with local symbol scope,
// exporting JUCE-named symbols of its own), and the application on its own. This test program
// cannot host them itself: it would share its JUCE with the plug-in, and JUCE's Linux plug-in
// client takes over the shared message thread and ends its message loop when the plug-in goes.
#include <gtest/gtest.h>

#include <elf.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "TestPaths.h"
#include "DemoEngineProbe.h"
#include "TestElf.h"
#include "TestSupport.h"
#include "core/AutoParameter.h"
#include "core/KxCore.h"
#include "core/KxpluginAudioProcessor.h"
#include "gui/GuiManager.h"
#include "gui/KxComponent.h"
#include "gui/KxContainer.h"
#include "standalone/SingleInstance.h"

namespace
{
// The copy the tests and the engines link.
const juce::File builtJuceLibrary (TestPaths::juceLibrary);

struct Deliverable
{
    const char* name;
    const char* hostFormat;      // the foreign host's format argument; null for the application
    const char* sonameFormat;    // the format as its JUCE library's soname names it
    juce::File binary;           // the file a host loads or the user starts
    juce::File libraryFolder;    // where it carries its JUCE library
    const char* runPath;         // where it looks for that library
    juce::File juceLibrary;      // the JUCE library built for it

    juce::File CarriedJuceLibrary() const { return libraryFolder.getChildFile (juceLibrary.getFileName()); }
};

const Deliverable vst3 { "VST3", "vst3", "vst3", juce::File (TestPaths::vst3Bundle).getChildFile ("Contents/x86_64-linux/Velmar.so"),
                         juce::File (TestPaths::vst3Bundle).getChildFile ("Contents/x86_64-linux"), "$ORIGIN",
                         juce::File (TestPaths::vst3JuceLibrary) };
const Deliverable vst2 { "VST2", "vst2", "vst2", juce::File (TestPaths::vst2Plugin),
                         juce::File (TestPaths::vst2Plugin).getSiblingFile ("Velmar-libs"), "$ORIGIN/Velmar-libs",
                         juce::File (TestPaths::vst2JuceLibrary) };
const Deliverable application { "Application", nullptr, "app", juce::File (TestPaths::application),
                                juce::File (TestPaths::application).getParentDirectory(), "$ORIGIN",
                                juce::File (TestPaths::appJuceLibrary) };

std::string NameOf (const ::testing::TestParamInfo<Deliverable>& info) { return info.param.name; }
void PrintTo (const Deliverable& deliverable, std::ostream* out) { *out << deliverable.name; }

struct HostRun
{
    TestSupport::ProgramRun program;
    std::map<std::string, std::string> facts;
};

// Runs the foreign host with these arguments after its program path and reads its key=value lines.
HostRun RunForeignHostWith (const juce::StringArray& arguments)
{
    HostRun run;
    juce::StringArray command { TestPaths::foreignHost };
    command.addArray (arguments);

    // LeakSanitizer's scan at exit ("Tracer caught signal 11") crashes now and then in a host
    // that has loaded and unloaded the plug-in and engine libraries, failing a run that did
    // everything right. The plug-in's leaks are checked by the tests that run it in this process.
    const auto* options = std::getenv ("ASAN_OPTIONS");
    const std::string saved = options != nullptr ? options : "";
    const bool hadOptions = options != nullptr;
    ::setenv ("ASAN_OPTIONS", (saved + (saved.empty() ? "" : ":") + "detect_leaks=0").c_str(), 1);
    run.program = TestSupport::RunProgram (command);

    if (hadOptions)
        ::setenv ("ASAN_OPTIONS", saved.c_str(), 1);
    else
        ::unsetenv ("ASAN_OPTIONS");

    for (const auto& line : juce::StringArray::fromLines (run.program.output))
        if (line.containsChar ('=') && ! line.startsWithChar ('='))
            run.facts[line.upToFirstOccurrenceOf ("=", false, false).toStdString()]
                = line.fromFirstOccurrenceOf ("=", false, false).toStdString();

    return run;
}

// Runs the foreign host on a plug-in; it waits for the engine's own-timer line in the run log.
HostRun RunForeignHost (const Deliverable& plugin)
{
    return RunForeignHostWith ({ plugin.hostFormat, plugin.binary.getFullPathName(), TestSupport::GetRunLogsFolder().getFullPathName(),
                                 DemoEngineProbe::ownTimerOnMessageThreadLine });
}

/** The titles of the parameters a user could automate in one instance, in the host's order
    (VST3 only); the run's facts hold "parameter-count" too. */
std::vector<std::string> ListParameters (const Deliverable& plugin, HostRun& run)
{
    run = RunForeignHostWith ({ plugin.hostFormat, plugin.binary.getFullPathName(), "--parameters" });
    std::vector<std::string> names;

    for (int i = 0;; ++i)
    {
        const auto found = run.facts.find ("parameter-" + std::to_string (i));

        if (found == run.facts.end())
            return names;

        names.push_back (found->second);
    }
}

// The host ran to its end by itself and reported success.
::testing::AssertionResult Succeeded (const HostRun& run)
{
    if (run.program.exitedNormally && run.program.exitCode == 0)
        return ::testing::AssertionSuccess();

    return ::testing::AssertionFailure() << "the foreign host failed (its errors are above); it reported:\n"
                                         << run.program.output;
}

double Fact (const HostRun& run, const char* key)
{
    const auto found = run.facts.find (key);
    return found != run.facts.end() ? std::atof (found->second.c_str()) : -1.0;
}

/** The second instance gave back the state the first one saved. Otherwise both states are shown
    as XML: the host prints them in hex. */
::testing::AssertionResult StateRoundTripped (const HostRun& run)
{
    const auto found = run.facts.find ("state-round-trip");

    if (found != run.facts.end() && found->second == "1")
        return ::testing::AssertionSuccess();

    auto asXml = [&run] (const char* key) -> juce::String
    {
        const auto hex = run.facts.find (key);

        if (hex == run.facts.end())
            return "(none)";

        juce::MemoryBlock bytes;
        bytes.loadFromHexString (hex->second);
        const auto tree = juce::ValueTree::readFromData (bytes.getData(), bytes.getSize());
        return tree.isValid() ? tree.toXmlString() : juce::String ("(not a tree)");
    };

    return ::testing::AssertionFailure() << "the restored state differs; saved:\n" << asXml ("state-expected")
                                         << "\nread back:\n" << asXml ("state-last");
}

/** The signed demo engine installed where the product binds it from, its key trusted. */
void InstallSignedDemoEngine()
{
    TestSupport::InstallDemoEngine();
    TestSupport::TrustDevelopmentKeyInSettings();
    TestSupport::GetRunLogsFolder().deleteRecursively();
}

//==============================================================================
class PluginInForeignHostTest : public ::testing::TestWithParam<Deliverable>
{
protected:
    void SetUp() override { InstallSignedDemoEngine(); }

    void TearDown() override { TestSupport::RemoveDemoEngine(); }
};

TEST_P (PluginInForeignHostTest, LoadsPlaysANoteAndRoundTripsItsState)
{
    const auto& plugin = GetParam();
    auto run = RunForeignHost (plugin);
    ASSERT_TRUE (Succeeded (run));
    ASSERT_EQ (run.facts["loaded"], "1");

    EXPECT_EQ (run.facts["name"], "Velmar");
    const auto loud = Fact (run, "peak");
    EXPECT_GT (loud, 0.01) << "a note must be heard";

    // The host changed the engine's volume through MIDI before saving, so a restore that leaves
    // the engine as it was cannot pass.
    const auto quiet = Fact (run, "quarter-volume-peak");
    EXPECT_GT (quiet, 0.0);
    EXPECT_LT (quiet, loud * 0.5) << "the engine took the new volume";

    EXPECT_GT (Fact (run, "state-bytes"), 0.0);
    EXPECT_TRUE (StateRoundTripped (run)) << "the engine's volume was restored with the rest";
    EXPECT_NEAR (Fact (run, "restored-peak"), quiet, quiet * 0.1) << "the restored engine plays at the saved volume";

    // The run log names the plug-in, not the JUCE library, as the binary the product runs from.
    EXPECT_TRUE (TestSupport::RunLogsContain ("Executable Path = " + plugin.binary.getFullPathName()));
}

TEST_P (PluginInForeignHostTest, HostSeesOneStereoOutputBus)
{
    auto run = RunForeignHost (GetParam());
    ASSERT_TRUE (Succeeded (run));

    EXPECT_EQ (run.facts["output-buses"], "stereo");
    EXPECT_EQ (run.facts["input-buses"], "0");
}

TEST_P (PluginInForeignHostTest, SharesOneJuceWithItsEngineAndKeepsItOutOfTheHostsScope)
{
    const auto& plugin = GetParam();
    auto run = RunForeignHost (plugin);
    ASSERT_TRUE (Succeeded (run));

    // The loader took the copy the plug-in carries (the host has no path to any other)...
    EXPECT_EQ (run.facts["juce-library"], plugin.CarriedJuceLibrary().getFullPathName().toStdString());
    // ...the engine's own timer ticked on the plug-in's message thread, so both share it...
    EXPECT_EQ (run.facts["log-line"], "1") << "no \"" << DemoEngineProbe::ownTimerOnMessageThreadLine << "\" in the run log";
    // ...none of it entered the host's global scope, and nothing bound to the host's JUCE names.
    EXPECT_EQ (run.facts["global-juce"], "0");
    EXPECT_EQ (run.facts["host-juce-calls"], "0");
}

INSTANTIATE_TEST_SUITE_P (Formats, PluginInForeignHostTest, ::testing::Values (vst3, vst2), NameOf);

TEST (Vst3Parameters, WithoutProductDataTheHostSees512UnnamedPlaceholders)
{
    TestSupport::RemoveDemoEngine();

    HostRun run;
    const auto names = ListParameters (vst3, run);
    ASSERT_TRUE (Succeeded (run));

    // A host fixes an instance's parameters when it opens it: an engine that arrives later takes
    // these places over, so the number never changes.
    EXPECT_EQ (run.facts["parameter-count"], "512");
    ASSERT_EQ (names.size(), 512u);
    EXPECT_TRUE (std::all_of (names.begin(), names.end(), [] (const std::string& name) { return name.empty(); }));
}

TEST (Vst3Parameters, TheDemoEnginesControlsTakeTheirAutomationPlacesByName)
{
    InstallSignedDemoEngine();

    HostRun run;
    const auto names = ListParameters (vst3, run);
    ASSERT_TRUE (Succeeded (run));

    // Bound while the instance opens: the host sees the engine's parameters in index order,
    // named after their controls, and nothing beyond the highest index.
    ASSERT_EQ (names.size(), (size_t) (DemoEngineProbe::numKnobs + DemoEngineProbe::numControls)) << run.program.output;

    for (const auto& knob : DemoEngineProbe::knobs)
        EXPECT_EQ (names[(size_t) knob.automationIndex], std::string (knob.name)) << "automation index " << knob.automationIndex;

    for (const auto& control : DemoEngineProbe::controls)
        EXPECT_EQ (names[(size_t) control.automationIndex], std::string (control.name)) << "automation index " << control.automationIndex;

    TestSupport::RemoveDemoEngine();
}

// What a host reads of each parameter right after the instance opened is what the engine plays:
// the control's own value, never 0 for all. A host that then sets one exactly to 0 (an automation
// lane at its bottom, a saved session value) is heard: the level at 0 silences the note. A stepped
// control reaches the VST3 host with its step count.
class ParameterValuesTest : public PluginInForeignHostTest {};

TEST_P (ParameterValuesTest, HostsReadTheControlsValuesAndTheirFirstZeroIsHeard)
{
    const auto& plugin = GetParam();
    constexpr auto level = DemoEngineProbe::controls[DemoEngineProbe::levelSlider];

    // The values the controls start with, from an instance of this process.
    std::map<int, double> expected;
    std::map<int, int> steps;
    {
        auto processor = TestSupport::CreateProcessor();
        ASSERT_NE (processor->GetCore()->module, nullptr);

        for (auto* parameter : processor->getParameters())
            if (auto* bound = dynamic_cast<AutoParameter*> (parameter))
                if (auto* control = processor->GetCore()->guiManager->GetContainer()->FindControlByName (bound->getName (100)).get())
                {
                    expected[control->GetAutomationIndex()] = control->GetNormalizedValue();
                    steps[control->GetAutomationIndex()] = control->IsStepped() && control->GetNumSteps() > 0 ? control->GetNumSteps() - 1 : 0;
                }
    }
    ASSERT_EQ (expected.size(), (size_t) (DemoEngineProbe::numKnobs + DemoEngineProbe::numControls));
    EXPECT_EQ (steps[DemoEngineProbe::controls[DemoEngineProbe::waveSwitch].automationIndex], 2) << "three positions";

    const auto run = RunForeignHostWith ({ plugin.hostFormat, plugin.binary.getFullPathName(), "--values",
                                           juce::String (level.automationIndex) });
    ASSERT_TRUE (Succeeded (run));
    EXPECT_EQ (Fact (run, "parameter-count"), (double) expected.size());

    for (const auto& [index, value] : expected)
    {
        const auto key = "value-" + std::to_string (index);
        EXPECT_NEAR (Fact (run, key.c_str()), value, 1e-5) << key;

        if (plugin.hostFormat == std::string ("vst3"))
        {
            const auto stepsKey = "steps-" + std::to_string (index);
            EXPECT_EQ (Fact (run, stepsKey.c_str()), (double) steps[index]) << stepsKey;
        }
    }

    EXPECT_NEAR (Fact (run, ("value-" + std::to_string (level.automationIndex)).c_str()), 1.0, 1e-5) << "the level starts full";
    EXPECT_GE (Fact (run, "peak"), 0.0) << run.program.output;
    EXPECT_LT (Fact (run, "peak"), 1e-4) << "the host's 0 for the level silences the note";
}

INSTANTIATE_TEST_SUITE_P (Formats, ParameterValuesTest, ::testing::Values (vst3, vst2), NameOf);

// A host that renders right after restoring, from its own thread and faster than real time (a
// freeze, a bounce, an export), hears and reads the restored state as soon as the restore
// returns; the state was saved right after the host set the level, and holds the level set.
class RestoreInForceTest : public PluginInForeignHostTest {};

struct Vst2OpcodesTest : ::testing::Test
{
    void SetUp() override { InstallSignedDemoEngine(); }
    void TearDown() override { TestSupport::RemoveDemoEngine(); }
};

TEST_P (RestoreInForceTest, ARestoreFromTheHostsThreadIsReadAndHeardWhenItReturns)
{
    const auto& plugin = GetParam();
    const int level = DemoEngineProbe::controls[DemoEngineProbe::levelSlider].automationIndex;

    const auto run = RunForeignHostWith ({ plugin.hostFormat, plugin.binary.getFullPathName(), "--restore", juce::String (level) });
    ASSERT_TRUE (Succeeded (run));

    const auto levelKey = "restored-value-" + std::to_string (level);
    EXPECT_NEAR (Fact (run, levelKey.c_str()), 0.5, 1e-3) << run.program.output;

    for (int i = 0; run.facts.count ("saved-value-" + std::to_string (i)) > 0; ++i)
    {
        const auto saved = "saved-value-" + std::to_string (i), restored = "restored-value-" + std::to_string (i);
        EXPECT_NEAR (Fact (run, restored.c_str()), Fact (run, saved.c_str()), 1e-5) << restored;
    }

    // The level is a factor of the output.
    ASSERT_GT (Fact (run, "full-peak"), 0.01) << run.program.output;
    EXPECT_NEAR (Fact (run, "set-peak") / Fact (run, "full-peak"), 0.5, 0.05);
    EXPECT_NEAR (Fact (run, "restored-peak"), Fact (run, "set-peak"), 1e-4);

    EXPECT_EQ (Fact (run, "wrong-restores"), 0.0) << run.program.output;
}

INSTANTIATE_TEST_SUITE_P (Formats, RestoreInForceTest, ::testing::Values (vst3, vst2), NameOf);

// A host sets a parameter right after a restore returns: what the restore does later on the
// message thread leaves the host's value in force, heard, read and saved.
TEST_P (RestoreInForceTest, AValueTheHostSetsRightAfterARestoreHolds)
{
    const auto& plugin = GetParam();
    const int level = DemoEngineProbe::controls[DemoEngineProbe::levelSlider].automationIndex;

    const auto run = RunForeignHostWith ({ plugin.hostFormat, plugin.binary.getFullPathName(), "--set-after-restore", juce::String (level),
                                           TestSupport::GetRunLogsFolder().getFullPathName() });
    ASSERT_TRUE (Succeeded (run));
    ASSERT_EQ (Fact (run, "restore-finished"), 1.0) << run.program.output;

    EXPECT_NEAR (Fact (run, "value-after"), 0.75, 1e-3) << run.program.output;
    ASSERT_GT (Fact (run, "set-peak"), 0.01) << run.program.output;
    EXPECT_NEAR (Fact (run, "played-peak"), Fact (run, "set-peak"), 1e-4);
    EXPECT_NEAR (Fact (run, "saved-value"), 0.75, 1e-3);
}

// A host that bounces offline right after restoring, at once or after a pause, hears every block
// from the engine and every note it sends: nothing the restore leaves for later makes a block skip
// the engine or drop its MIDI.
class BounceAfterRestoreTest : public ::testing::TestWithParam<int>
{
protected:
    void SetUp() override { InstallSignedDemoEngine(); }
    void TearDown() override { TestSupport::RemoveDemoEngine(); }
};

TEST_P (BounceAfterRestoreTest, EveryBlockComesFromTheEngineAndEveryNoteSounds)
{
    const auto run = RunForeignHostWith ({ vst2.hostFormat, vst2.binary.getFullPathName(), "--render-after-restore", juce::String (GetParam()) });
    ASSERT_TRUE (Succeeded (run));

    EXPECT_EQ (Fact (run, "blocks"), 9000.0);
    EXPECT_EQ (Fact (run, "engine-blocks"), 9000.0) << run.program.output;
    EXPECT_EQ (Fact (run, "notes"), 1125.0);
    EXPECT_EQ (Fact (run, "sounded-notes"), 1125.0) << run.program.output;
}

// The pause before the bounce, in milliseconds: none, and about when the restore's later part runs.
INSTANTIATE_TEST_SUITE_P (Pauses, BounceAfterRestoreTest, ::testing::Values (0, 30),
                          [] (const ::testing::TestParamInfo<int>& info) { return "After" + std::to_string (info.param) + "ms"; });

// A VST2 host sends the interface's opcode numbers: the MIDI channel requests and bypass reach
// the plug-in, and a bypassed instrument is silent, as its answer to canDo ("bypass") promises.
TEST_F (Vst2OpcodesTest, BypassAndMidiChannelRequestsByTheirRealNumbersReachThePlugIn)
{
    const auto run = RunForeignHostWith ({ vst2.hostFormat, vst2.binary.getFullPathName(), "--bypass" });
    ASSERT_TRUE (Succeeded (run));

    EXPECT_EQ (Fact (run, "can-do-bypass"), 1.0);
    EXPECT_EQ (Fact (run, "midi-inputs"), 16.0);
    EXPECT_EQ (Fact (run, "midi-outputs"), 0.0) << "the instrument sends no MIDI";
    EXPECT_GT (Fact (run, "playing-peak"), 0.01) << run.program.output;
    EXPECT_EQ (Fact (run, "set-bypass"), 1.0);
    EXPECT_EQ (Fact (run, "bypassed-peak"), 0.0) << "bypassed, the instrument is silent";
}

// A host's scanner shows the version each format reports: the VST2 answers the vendor-version
// opcode (and fills the record's field) with the product version as 0xMMmmbb, the VST3 names it
// in its class info.
TEST (PluginVersion, EachFormatReportsTheProductVersion)
{
    TestSupport::RemoveDemoEngine();

    const auto parts = juce::StringArray::fromTokens (VELMAR_PRODUCT_VERSION, ".", {});
    ASSERT_EQ (parts.size(), 3) << VELMAR_PRODUCT_VERSION;
    const auto code = (parts[0].getIntValue() << 16) | (parts[1].getIntValue() << 8) | parts[2].getIntValue();
    ASSERT_GT (code, 0xffff) << "a major version of 0 is encoded otherwise";

    struct Case { const Deliverable& plugin; const char* key; std::string expected; };

    for (const auto& c : { Case { vst2, "vendor-version", std::to_string (code) },
                           Case { vst2, "effect-version", std::to_string (code) },
                           Case { vst3, "class-version", VELMAR_PRODUCT_VERSION } })
    {
        const auto run = RunForeignHostWith ({ c.plugin.hostFormat, c.plugin.binary.getFullPathName(), "--version" });
        ASSERT_TRUE (Succeeded (run)) << c.plugin.name;
        const auto found = run.facts.find (c.key);
        ASSERT_NE (found, run.facts.end()) << c.plugin.name << ": no " << c.key << " in\n" << run.program.output;
        EXPECT_EQ (found->second, c.expected) << c.plugin.name << " " << c.key;
    }
}

// A downloaded engine update waits beside build 1 when a host loads the VST3: build 2 runs and
// plays; an update whose code fails its check is dropped and build 1 runs from its own file.
TEST (Vst3EngineUpdate, Build2RunsAndABrokenUpdateLeavesBuild1InPlace)
{
    struct Case { const char* name; bool corrupt; int buildRunning; };

    for (const auto c : { Case { "build 2", false, 2 }, Case { "corrupt build 2", true, 1 } })
    {
        InstallSignedDemoEngine();
        const auto installed = TestSupport::GetPluginDataFile();
        const auto update = installed.getSiblingFile ("plugindatafile_update");
        juce::MemoryBlock build1, build2;
        ASSERT_TRUE (installed.loadFileAsData (build1));
        ASSERT_TRUE (juce::File (TestPaths::demoBuild2DataFile).loadFileAsData (build2));

        if (c.corrupt)
            build2[build2.getSize() / 2] = (char) (build2[build2.getSize() / 2] ^ 0x5a);

        ASSERT_TRUE (update.replaceWithData (build2.getData(), build2.getSize()));

        auto run = RunForeignHost (vst3);
        ASSERT_TRUE (Succeeded (run)) << c.name;
        // Whatever fails below shows everything the host saw.
        SCOPED_TRACE ("the foreign host reported:\n" + run.program.output.toStdString());
        EXPECT_GT (Fact (run, "peak"), 0.01) << c.name << ": a note must be heard";
        EXPECT_TRUE (StateRoundTripped (run)) << c.name;
        EXPECT_TRUE (TestSupport::RunLogsContain (DemoEngineProbe::buildLinePrefix + juce::String (c.buildRunning))) << c.name;
        EXPECT_FALSE (TestSupport::RunLogsContain (DemoEngineProbe::buildLinePrefix + juce::String (3 - c.buildRunning))) << c.name;

        juce::MemoryBlock now;
        ASSERT_TRUE (installed.loadFileAsData (now));
        EXPECT_EQ (now, c.buildRunning == 2 ? build2 : build1) << c.name;
        EXPECT_FALSE (update.exists()) << c.name;
        EXPECT_FALSE (installed.getSiblingFile ("plugindatafile_backup").exists()) << c.name;
        TestSupport::RemoveDemoEngine();
    }
}

//==============================================================================
TEST (ApplicationTest, BindsTheEngineWhoseOwnTimerTicksOnTheApplicationsMessageThread)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "the application needs a display";

    InstallSignedDemoEngine();

    juce::ChildProcess app;
    ASSERT_TRUE (app.start (juce::StringArray { application.binary.getFullPathName() }, 0));
    const bool ticked = TestSupport::WaitForRunLogLine (DemoEngineProbe::ownTimerOnMessageThreadLine, 60000);
    app.kill();

    EXPECT_TRUE (ticked) << "no \"" << DemoEngineProbe::ownTimerOnMessageThreadLine << "\" in the run log";
    EXPECT_TRUE (TestSupport::RunLogsContain ("Executable Path = " + application.binary.getFullPathName()));
    TestSupport::RemoveDemoEngine();
}

// The application started by a test finds running applications in the test's own runtime folder,
// so a user's Velmar (or one another test started) never takes its command line.
TEST (ApplicationTest, StartsWithTheTestsOwnRuntimeFolder)
{
    const auto folder = SingleInstance::RuntimeFolder();
    EXPECT_TRUE (folder.isAChildOf (TestSupport::GetTestRoot())) << folder.getFullPathName();
}

//==============================================================================
// A host that has both plug-in formats installed runs them side by side in one process, with the
// engine and without, opening either first, and closes them again, cycle after cycle. Each
// deliverable brings a JUCE of its own, driven by its own message thread alone, and the engine
// each binds runs on that deliverable's JUCE. Two formats that shared one JUCE hung at close (one
// message manager and two message threads); the host reports a step that makes no progress.
struct SessionCase
{
    const char* name;
    bool withEngine;
};

void PrintTo (const SessionCase& c, std::ostream* out) { *out << c.name; }

class BothFormatsInOneHost : public ::testing::TestWithParam<SessionCase>
{
protected:
    void SetUp() override
    {
        if (GetParam().withEngine)
            InstallSignedDemoEngine();
        else
            TestSupport::RemoveDemoEngine();
    }

    void TearDown() override { TestSupport::RemoveDemoEngine(); }
};

TEST_P (BothFormatsInOneHost, PlayRestoreAndCloseTwentyTimesInEitherOrder)
{
    constexpr int cycles = 20;
    auto run = RunForeignHostWith ({ "--session", juce::String (cycles), vst2.binary.getFullPathName(), vst3.binary.getFullPathName() });
    SCOPED_TRACE ("the foreign host reported:\n" + run.program.output.toStdString());

    EXPECT_EQ (run.facts.count ("hang"), 0u) << "no progress at " << run.facts["hang"];
    ASSERT_TRUE (Succeeded (run));
    EXPECT_EQ (run.facts["cycles"], std::to_string (cycles));

    // The first cycle opened the VST2 first: each format mapped the JUCE library it carries.
    EXPECT_EQ (run.facts["juce-libraries"], (vst2.CarriedJuceLibrary().getFullPathName() + ","
                                             + vst3.CarriedJuceLibrary().getFullPathName()).toStdString());
    EXPECT_EQ (run.facts["engine-juce-libraries"],
               GetParam().withEngine ? (vst2.juceLibrary.getFileName() + "," + vst3.juceLibrary.getFileName()).toStdString() : "");

    EXPECT_EQ (run.facts["failed-restores"], "0");

    if (GetParam().withEngine)
    {
        EXPECT_EQ (run.facts["silent-plays"], "0") << "every instance must play its note";
    }

    EXPECT_EQ (run.facts["global-juce"], "0");
    EXPECT_EQ (run.facts["host-juce-calls"], "0");
}

const SessionCase sessionCases[] = { { "WithEngine", true }, { "WithoutEngine", false } };

INSTANTIATE_TEST_SUITE_P (Engines, BothFormatsInOneHost, ::testing::ValuesIn (sessionCases),
                          [] (const ::testing::TestParamInfo<SessionCase>& info) { return std::string (info.param.name); });

//==============================================================================
class ShippedJuceLibraryTest : public ::testing::TestWithParam<Deliverable> {};

TEST_P (ShippedJuceLibraryTest, SitsInTheDeliverablesOwnFolderWhichTheDeliverableSearches)
{
    const auto& deliverable = GetParam();
    const auto copy = deliverable.CarriedJuceLibrary();

    EXPECT_TRUE (copy.hasIdenticalContentTo (deliverable.juceLibrary)) << copy.getFullPathName();
    EXPECT_EQ (TestSupport::GetRunPath (deliverable.binary), juce::String (deliverable.runPath));
}

// Two copies of one JUCE in a host process never meet: each deliverable's copy has a soname of its
// own that names the product, its build and the format, and the deliverable needs that one.
TEST_P (ShippedJuceLibraryTest, HasASonameOfItsOwnWhichTheDeliverableNeeds)
{
    const auto& deliverable = GetParam();
    const auto soname = TestSupport::GetDynamicTexts (deliverable.juceLibrary, DT_SONAME);
    ASSERT_EQ (soname.size(), 1) << deliverable.juceLibrary.getFullPathName();

    EXPECT_EQ (soname[0], deliverable.juceLibrary.getFileName());
    EXPECT_TRUE (soname[0].startsWith ("libvelmar_juce-Velmar-" VELMAR_PRODUCT_VERSION "-")) << soname[0];
    EXPECT_TRUE (soname[0].endsWith (juce::String ("-") + deliverable.sonameFormat + ".so." + juce::SystemStats::getJUCEVersion().fromLastOccurrenceOf ("v", false, false)))
        << soname[0];

    const auto needed = TestSupport::GetDynamicTexts (deliverable.binary, DT_NEEDED);
    EXPECT_TRUE (needed.contains (soname[0])) << needed.joinIntoString (" ");

    for (const auto* other : { &vst3, &vst2, &application })
        if (other->juceLibrary != deliverable.juceLibrary)
        {
            EXPECT_NE (TestSupport::GetDynamicTexts (other->juceLibrary, DT_SONAME), soname) << other->name;
        }
}

INSTANTIATE_TEST_SUITE_P (Deliverables, ShippedJuceLibraryTest, ::testing::Values (vst3, vst2, application), NameOf);

// Every copy, the deliverables' and the one the tests and engines link.
class SharedJuceLibrary : public ::testing::TestWithParam<Deliverable> {};

TEST_P (SharedJuceLibrary, ExportsNothingButTheRenamedJuceNamespace)
{
    const auto symbols = TestSupport::GetDefinedDynamicSymbols (GetParam().juceLibrary);
    ASSERT_GT (symbols.size(), 1000u);

    std::vector<std::string> foreign;
    std::copy_if (symbols.begin(), symbols.end(), std::back_inserter (foreign),
                  [] (const std::string& name) { return name.find ("11velmar_juce") == std::string::npos; });

    EXPECT_TRUE (foreign.empty()) << foreign.size() << " symbols outside the namespace, such as " << foreign.front();
}

// A symbol bound process-wide would be one object for every copy in the process, made by one copy
// and used by the others.
TEST_P (SharedJuceLibrary, BindsNoSymbolProcessWide)
{
    const auto unique = TestSupport::GetProcessWideSymbols (GetParam().juceLibrary);
    EXPECT_TRUE (unique.empty()) << unique.size() << " such as " << unique.front();
}

const Deliverable testsCopy { "Tests", nullptr, nullptr, {}, {}, nullptr, builtJuceLibrary };

INSTANTIATE_TEST_SUITE_P (Copies, SharedJuceLibrary, ::testing::Values (vst3, vst2, application, testsCopy), NameOf);
}
