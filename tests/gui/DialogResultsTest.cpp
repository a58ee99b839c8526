// The editor root's answers to its dialogs, its deferred tasks and the application's session,
// with the demo engine bound.
#include <gtest/gtest.h>

#include "EditorFixture.h"
#include "RecordingPresenter.h"
#include "KxModuleOpcode.h"
#include "midi/ControlMappingManager.h"
#include "midi/MappingTestSupport.h"
#include "online/KxInternet.h"
#include "online/CatalogTestProducts.h"
#include "presets/PresetManager.h"
#include "presets/PresetDB.h"
#include "presets/PresetPaths.h"
#include "windows/KxToolbar.h"

using namespace GuiTest;

namespace
{
/** What a dialog answer can change, read after the answer. */
struct Outcome
{
    // The defaults are what Observe reads when an answer changes nothing after Prepare, so a table
    // row with {} expects no effect. Changing the starting state in Prepare means changing the
    // matching default here.
    bool saveWindow = false;        // the Save Preset window opened
    bool blank = false;             // the current preset became a blank one
    bool dirty = true;
    juce::String loaded;            // file name of the current preset's location
    // Stays -1 after Prepare because the current preset "Before" is not one of the listed A, B and
    // C.
    int listIndex = -1;             // index of the current preset in the list
    bool mpeWarning = true;         // setting bDisplayMPEWarning
    int mappings = 2;
    // Counted from the baseline taken in Prepare, as are the downloads and the two opcode counts,
    // so leftovers of earlier rows do not matter.
    int productRequests = 0;        // requests for the user's product list
    int askedBuild = -1;            // setting lastPluginBuildNumWeAskedAbout
    int downloads = 0;              // products queued for download
    int questionOpcodes = 0;        // engine heard QuestionAnswered
    int textOpcodes = 0;            // engine heard TextEntered
    juce::String collection;        // collection the browser switched to, when it switched
    bool importError = false;       // "errorImporting" shown
};

// One row of the answer table: the arguments for OnDialogResult, in its order, and the state
// expected afterwards.
struct Case
{
    const char* dialogId;
    int result;
    const char* userValue;          // "$preset" is the path of a preset file on disk
    const char* entered;            // "" leaves the text field empty
    bool checkBoxTicked;
    Outcome expected;
};

// The result is an int in the table, and a failing row prints it as that number after the dialog's
// id.
constexpr int cancel = DialogPresenter::cancel, ok = DialogPresenter::ok, no = DialogPresenter::no, yes = DialogPresenter::yes;

// Starts from the defaults and lets the callback change a few fields, so a row spells out just its
// differences. Setting blank to true and dirty to false, for instance, still expects two mappings
// and list index -1.
Outcome With (std::function<void (Outcome&)> change)
{
    Outcome outcome;
    change (outcome);
    return outcome;
}

// Brings the editor to a known state with Prepare, lets a test give an answer, then reads the
// result with Observe. The "Before" members link the two: Prepare fills them and Observe subtracts
// or compares, so Prepare has to run before Observe.
class DialogResultsTest : public EditorTest
{
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        // Needs the root, so the base SetUp runs first. The tests look up recorded dialogs here
        // and play the user by calling their callbacks.
        presenter = UseRecordingPresenter (*root);
        heldClient = std::make_unique<CatalogTest::ScopedHeldClient>();
    }

    void TearDown() override
    {
        // Ended explicitly before the base TearDown; as a member it would otherwise last until the
        // fixture is destroyed.
        heldClient.reset();
        // In a test that wrote no zip or preset these are still empty File objects, and there is
        // nothing to delete.
        zipFile.deleteFile();
        presetFile.deleteFile();

        // Prepare writes these files when they are missing and reuses them within a test, so they
        // are removed once, at the end.
        for (const auto* name : { "A", "B", "C" })
            TestSupport::GetTestRoot().getChildFile (juce::String (name) + ".velmarpreset").deleteFile();

        // The folder made by the import row. Left behind, it could satisfy the file check at the
        // end of the table test on a later run without an import.
        PresetDB::GetInstance()->GetUserPresetFolder().getChildFile ("Imported Pads").deleteRecursively();
        EditorTest::TearDown();
    }

    /** The same starting point for every answer: a dirty named preset from a list of three, two
        mappings, the MPE warning on, a plug-in product with a newer build on the server. */
    void Prepare()
    {
        auto& presets = *root->GetPresetManager();
        // An earlier row may have opened the window; still open, it would count as opened by the
        // next answer.
        presets.GetSavePresetWindow().Hide();

        // Three entries with files of their own, so loading one finds it in the list.
        juce::Array<PresetInfo> list;

        for (const auto* name : { "A", "B", "C" })
        {
            PresetInfo entry;
            // One string serves as name, display name and ID, so the entries differ from each
            // other in all three.
            entry.name = entry.displayName = entry.presetID = name;
            entry.location = TestSupport::GetTestRoot().getChildFile (juce::String (name) + ".velmarpreset").getFullPathName();

            // The table calls Prepare once per row, but the files need writing only the first
            // time.
            if (! juce::File (entry.location).existsAsFile())
            {
                // Saved through a copy, so the list gets the entry as built here, whatever
                // SavePreset does to its argument.
                auto written = entry;
                presets.SavePreset (written, false, true);
            }

            list.add (entry);
        }

        presets.ShowPresetList (list);

        // A name without a location: not blank, since blank needs both to be empty, and with no
        // file name to report as loaded. It is set after the saves and the list, so it has the
        // last word on what is current.
        PresetInfo current;
        current.name = "Before";
        presets.SetCurrentPreset (current);

        auto& mappings = *processor->GetCore()->mappingManager;
        // Cleared first, or the mappings of earlier rows would add to the two expected ones.
        mappings.ClearMappingList();
        mappings.AddMapping (MappingTest::Cc ("one", 1, 1));
        mappings.AddMapping (MappingTest::Cc ("two", 2, 2));

        auto& prefs = *KxPrefs::GetInstance();
        // Answers write to these settings, and they outlive a row: a ticked mpeWarning turns the
        // first off, and askToUpdate stores a build number in the second.
        prefs.bDisplayMPEWarning = true;
        prefs.lastPluginBuildNumWeAskedAbout = -1;
        prefs.lastInstallerBuildWeAskedAbout = -1;

        // The 3 is the number the askToUpdate rows expect in askedBuild, whichever button was
        // pressed.
        CatalogTest::SetPluginProduct (1, 3);

        // Comes after the preset and mapping changes, so the answer starts from a dirty state
        // whatever those did to the flag.
        root->SetDirty (true, false);
        // The baselines are taken last, so nothing done above counts as an effect of the answer.
        // With one request already pending and two after the answer, Observe reports 1.
        requestsBefore = KxInternet::GetInstance()->GetPendingRequests().size();
        downloadsBefore = KxInternet::GetInstance()->GetQueuedProductIDs().size();
        countersBefore = EngineCounters();
        collectionBefore = presets.GetSelectedCollection();
    }

    Outcome Observe()
    {
        auto& presets = *root->GetPresetManager();
        const auto current = presets.GetCurrentPreset();
        const auto counters = EngineCounters();

        Outcome seen;
        seen.saveWindow = presets.GetSavePresetWindow().IsShowing();
        // Both must be empty: "Before" has no location either, but its name keeps it from counting
        // as blank.
        seen.blank = current.name.isEmpty() && current.location.isEmpty();
        seen.dirty = root->IsDirty();
        // The guard avoids building a File from an empty path when the preset has no location.
        seen.loaded = current.location.isNotEmpty() ? juce::File (current.location).getFileName() : juce::String();
        seen.listIndex = presets.GetCurrentPresetIndex();
        seen.mpeWarning = KxPrefs::GetInstance()->bDisplayMPEWarning;
        seen.mappings = processor->GetCore()->mappingManager->GetMappings().size();
        seen.productRequests = KxInternet::GetInstance()->GetPendingRequests().size() - requestsBefore;
        seen.askedBuild = KxPrefs::GetInstance()->lastPluginBuildNumWeAskedAbout;
        seen.downloads = KxInternet::GetInstance()->GetQueuedProductIDs().size() - downloadsBefore;
        // The opcode's integer value is its index in dispatchCounts.
        seen.questionOpcodes = counters.dispatchCounts[(int) KxModuleOpcode::QuestionAnswered]
                             - countersBefore.dispatchCounts[(int) KxModuleOpcode::QuestionAnswered];
        seen.textOpcodes = counters.dispatchCounts[(int) KxModuleOpcode::TextEntered]
                         - countersBefore.dispatchCounts[(int) KxModuleOpcode::TextEntered];
        // Empty unless the selection moved since Prepare. After the import row switches to
        // "Imported Pads", the next Prepare takes that as its baseline, so the cancelled import
        // that follows reports an empty string.
        seen.collection = presets.GetSelectedCollection() != collectionBefore ? presets.GetSelectedCollection() : juce::String();
        seen.importError = presenter->Find ("errorImporting") != nullptr;
        return seen;
    }

    ::Catalog& Catalog() { return KxInternet::GetInstance()->GetCatalog(); }

    /** A preset file on disk, written from the engine's current state. */
    void WritePresetFile()
    {
        presetFile = TestSupport::GetTestRoot().getChildFile ("Dropped.velmarpreset");
        PresetInfo info;
        info.name = "Dropped";
        info.location = presetFile.getFullPathName();
        ASSERT_TRUE (root->GetPresetManager()->SavePreset (info, false, true));
    }

    /** A zip with one preset in a category folder. */
    void WriteZip()
    {
        zipFile = TestSupport::GetTestRoot().getChildFile ("presets.zip");
        juce::ZipFile::Builder builder;
        juce::MemoryBlock bytes;
        // The zip's content comes from the preset file, so WritePresetFile has to run first.
        ASSERT_TRUE (presetFile.loadFileAsData (bytes));
        // The builder takes ownership of the stream, and the stream keeps its own copy of the
        // bytes. Level 0 stores them uncompressed.
        builder.addEntry (new juce::MemoryInputStream (bytes, true), 0, "Pads/Warm.velmarpreset", juce::Time::getCurrentTime());
        // A FileOutputStream appends to an existing file, so an old zip has to go before the
        // stream opens.
        zipFile.deleteFile();
        juce::FileOutputStream out (zipFile);
        ASSERT_TRUE (builder.writeToStream (out, nullptr));
    }

    RecordingPresenter* presenter = nullptr;
    juce::File presetFile, zipFile;
    int requestsBefore = 0, downloadsBefore = 0;
    std::unique_ptr<CatalogTest::ScopedHeldClient> heldClient;
    DemoEngineProbe::Counters countersBefore {};
    juce::String collectionBefore;
};

// Uses EXPECT throughout, so one run reports every differing field of a row, labelled with the
// dialog and its answer. A new field in Outcome needs a line here and one in Observe, or it goes
// unchecked.
void Expect (const Outcome& seen, const Outcome& expected, const std::string& where)
{
    EXPECT_EQ (seen.saveWindow, expected.saveWindow) << where << ": Save Preset window";
    EXPECT_EQ (seen.blank, expected.blank) << where << ": blank preset";
    EXPECT_EQ (seen.dirty, expected.dirty) << where << ": dirty";
    EXPECT_EQ (seen.loaded, expected.loaded) << where << ": loaded file";
    EXPECT_EQ (seen.listIndex, expected.listIndex) << where << ": list entry";
    EXPECT_EQ (seen.mpeWarning, expected.mpeWarning) << where << ": MPE warning setting";
    EXPECT_EQ (seen.mappings, expected.mappings) << where << ": mappings";
    EXPECT_EQ (seen.productRequests, expected.productRequests) << where << ": product list requests";
    EXPECT_EQ (seen.askedBuild, expected.askedBuild) << where << ": build asked about";
    EXPECT_EQ (seen.downloads, expected.downloads) << where << ": downloads";
    EXPECT_EQ (seen.questionOpcodes, expected.questionOpcodes) << where << ": QuestionAnswered";
    EXPECT_EQ (seen.textOpcodes, expected.textOpcodes) << where << ": TextEntered";
    EXPECT_EQ (seen.collection, expected.collection) << where << ": collection";
    EXPECT_EQ (seen.importError, expected.importError) << where << ": import error";
}
}

TEST_F (DialogResultsTest, EveryAnswerActsAsItsDialogSays)
{
    WritePresetFile();
    WriteZip();
    // Set once for the whole table, since Prepare does not touch it; the importPresetName rows
    // rely on it.
    root->SetZipToImport (zipFile.getFullPathName());

    // Some dialogs act whatever the button: refresh requests the list on cancel too, askToUpdate
    // remembers the build for all three answers, and ModuleQuestion reaches the engine even when
    // cancelled, while ModuleText does not. For programChangeSwitchDirty the user value is the
    // list index as text, so "2" loads C.
    const Case cases[] = {
        { "refresh", ok, "", "", false, With ([] (Outcome& o) { o.productRequests = 1; }) },
        { "refresh", cancel, "", "", false, With ([] (Outcome& o) { o.productRequests = 1; }) },
        { "newDoc", yes, "", "", false, With ([] (Outcome& o) { o.saveWindow = true; }) },
        { "newDoc", no, "", "", false, With ([] (Outcome& o) { o.blank = true; o.dirty = false; }) },
        { "newDoc", cancel, "", "", false, {} },
        { "droppedPresetFile", yes, "$preset", "", false, With ([] (Outcome& o) { o.saveWindow = true; }) },
        { "droppedPresetFile", no, "$preset", "", false,
          With ([] (Outcome& o) { o.dirty = false; o.loaded = "Dropped.velmarpreset"; o.saveWindow = true; }) },
        { "droppedPresetFile", cancel, "$preset", "", false, {} },
        { "mpeWarning", ok, "", "", true, With ([] (Outcome& o) { o.mpeWarning = false; }) },
        { "mpeWarning", ok, "", "", false, {} },
        { "programChangeSwitchDirty", yes, "2", "", false, With ([] (Outcome& o) { o.saveWindow = true; }) },
        { "programChangeSwitchDirty", no, "2", "", false, With ([] (Outcome& o) { o.dirty = false; o.listIndex = 2; o.loaded = "C.velmarpreset"; }) },
        { "programChangeSwitchDirty", cancel, "2", "", false, {} },
        { "unlearnall", yes, "", "", false, With ([] (Outcome& o) { o.mappings = 0; }) },
        { "unlearnall", no, "", "", false, {} },
        { "askToUpdate", yes, "", "", false, With ([] (Outcome& o) { o.askedBuild = 3; o.downloads = 1; }) },
        { "askToUpdate", no, "", "", false, With ([] (Outcome& o) { o.askedBuild = 3; }) },
        { "askToUpdate", cancel, "", "", false, With ([] (Outcome& o) { o.askedBuild = 3; }) },
        { "importPresetName", ok, "", "Imported: Pads?", false, With ([] (Outcome& o) { o.collection = "Imported Pads"; }) },
        { "importPresetName", cancel, "", "Imported", false, {} },
        { "ModuleQuestion", yes, "tag", "", false, With ([] (Outcome& o) { o.questionOpcodes = 1; }) },
        { "ModuleQuestion", cancel, "tag", "", false, With ([] (Outcome& o) { o.questionOpcodes = 1; }) },
        { "ModuleText", ok, "tag", "typed", false, With ([] (Outcome& o) { o.textOpcodes = 1; }) },
        { "ModuleText", cancel, "tag", "typed", false, {} },
        { "startupError", ok, "", "", false, {} },
        { "someOtherId", yes, "", "", false, {} },
    };

    for (const auto& c : cases)
    {
        Prepare();
        // The preset's path is known only at run time, so the table holds a marker that is
        // replaced here.
        const juce::String userValue = juce::String (c.userValue) == "$preset" ? presetFile.getFullPathName() : juce::String (c.userValue);
        root->OnDialogResult (c.dialogId, c.result, userValue, c.entered, c.checkBoxTicked);
        // Gives work that the answer left on the message loop a chance to run before the state is
        // read.
        TestSupport::PumpMessages (20);

        Expect (Observe(), c.expected, std::string (c.dialogId) + " answered " + std::to_string (c.result));
    }

    // The typed name "Imported: Pads?" lost its colon and question mark to become the folder name,
    // and the zip's own Pads folder is kept beneath it.
    EXPECT_TRUE (PresetDB::GetInstance()->GetUserPresetFolder().getChildFile ("Imported Pads/Pads/Warm.velmarpreset").existsAsFile());
}

TEST_F (DialogResultsTest, AZipThatCannotBeImportedShowsTheImportError)
{
    // The file exists but holds plain text, so the import fails on its content and not on a
    // missing file.
    zipFile = TestSupport::GetTestRoot().getChildFile ("not-a.zip");
    ASSERT_TRUE (zipFile.replaceWithText ("no zip"));
    root->SetZipToImport (zipFile.getFullPathName());
    Prepare();

    // No messages are pumped before the check, so the error has to be recorded by the time this
    // call returns.
    root->OnDialogResult ("importPresetName", ok, {}, "Anything", false);

    // Apart from the error everything keeps its default: no collection switch, and the preset
    // still dirty.
    Outcome expected;
    expected.importError = true;
    Expect (Observe(), expected, "broken zip");
    const auto* error = presenter->Find ("errorImporting");
    ASSERT_NE (error, nullptr);
    EXPECT_EQ (error->request.title, "Presets Were Not Imported From Zip File!");
    EXPECT_EQ (error->request.iconKind, 2);
}

TEST_F (DialogResultsTest, QuestionsAskedBeforeASwitchCarryTheirAnswerBack)
{
    auto& prefs = *KxPrefs::GetInstance();
    prefs.bAskToSave = true;
    // Leaves the preset dirty, so there are changes to ask about.
    Prepare();

    // Program 130 over a list of three asks about entry 130 % 3 = 1; the answer No loads it.
    root->OnProgramChange (130, false);
    const auto* question = presenter->Find ("programChangeSwitchDirty");
    ASSERT_NE (question, nullptr);
    EXPECT_EQ (question->request.kind, DialogPresenter::Request::Kind::yesNoCancel);
    EXPECT_EQ (question->request.title, "Save Your Changes?");
    // Plays the user pressing No. The callback receives no index, so the entry asked about must
    // have travelled with the question.
    question->onClosed (no, {});
    EXPECT_EQ (root->GetPresetManager()->GetCurrentPresetIndex(), 1);

    // The No above loaded entry 1, so the starting state is rebuilt before the next question.
    Prepare();
    root->NewPreset (true);
    ASSERT_NE (presenter->Find ("newDoc"), nullptr);
    EXPECT_FALSE (Observe().blank) << "nothing happens before the answer";
    presenter->Find ("newDoc")->onClosed (no, {});
    EXPECT_TRUE (Observe().blank);

    // Without the setting nothing is asked and nothing, not even the number, is kept.
    prefs.bProgramChangesChangePresets = false;
    // Puts the list index back to -1; program 1 would otherwise select entry 1, the one already
    // loaded above, and a wrong switch would not show.
    Prepare();
    const auto shownBefore = presenter->shown.size();
    root->OnProgramChange (1, false);
    EXPECT_EQ (presenter->shown.size(), shownBefore);
    EXPECT_EQ (root->GetPresetManager()->GetCurrentPresetIndex(), -1);
    // The settings object is shared beyond this test, so both switches are put back at the end.
    prefs.bProgramChangesChangePresets = true;
    prefs.bAskToSave = false;
}

// The table hands the tick straight to OnDialogResult; here it takes the longer way, through the
// callbacks of the request that ShowMessage made.
TEST_F (DialogResultsTest, TheCheckBoxOfTheMpeWarningReachesTheSetting)
{
    root->ShowMessage ("mpeWarning", "MPE", "Careful", 1, false, {}, true, "Do not show again");
    const auto* shown = presenter->Find ("mpeWarning");
    ASSERT_NE (shown, nullptr);
    ASSERT_TRUE (shown->request.checkBoxClosed);

    // The state of the box is reported first and the button after it, and the setting is read once
    // both have arrived.
    shown->request.checkBoxClosed (true);
    shown->onClosed (ok, {});
    EXPECT_FALSE (KxPrefs::GetInstance()->bDisplayMPEWarning);
}
