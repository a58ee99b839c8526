// Files dropped on the editor: which drags are taken, and what a drop of preset files, preset
// zips and the engine's own file types does.
#include <gtest/gtest.h>

#include "GuiTestControls.h"
#include "KxModuleOpcode.h"
#include "MenuLines.h"
#include "TestSupport.h"
#include "core/KxCore.h"
#include "core/KxPrefs.h"
#include "gui/GuiManager.h"
#include "gui/KxContainer.h"
#include "presets/PresetDB.h"
#include "presets/PresetPaths.h"
#include "presets/PresetManager.h"

using namespace GuiTest;

namespace
{
/** Notes state loads and dropped files. */
class DropEngine : public KxModule
{
public:
    // Writes down just the two opcodes the tests compare and leaves the others unrecorded. The
    // order of the entries matters, because the tests compare the whole journal and not single
    // lines.
    int Dispatch (KxModuleControl*, int opcode, double, int, int, int, const void* p) override
    {
        // The pointer is read as UTF-8 text in this branch alone; for a state load it is not
        // touched.
        if (opcode == (int) KxModuleOpcode::FileDropped)
            journal.add ("dropped " + juce::String::fromUTF8 (static_cast<const char*> (p)));
        else if (opcode == (int) KxModuleOpcode::BeginStateLoad)
            journal.add ("state load");

        return 0;
    }

    // The table test clears this before each drop, so the entries it compares belong to one case.
    juce::StringArray journal;
};

// An undo step that changes nothing. Its perform() has to return true: JUCE's UndoManager keeps an
// action in the history only if it succeeded, and canUndo() would otherwise stay false.
struct NoOpStep : juce::UndoableAction
{
    bool perform() override { return true; }
    bool undo() override { return true; }
};

// Builds the smallest preset the tests load: a "main" tree whose "pd" child holds the panel state.
// The property name must match the name of the fixture's knob, so that loading PresetBytes (0.9)
// moves cutoff from 0.5 to 0.9.
juce::MemoryBlock PresetBytes (double cutoff)
{
    juce::ValueTree main ("main", { { "preset_File_Version", 1 }, { "presetName", "Dropped" } });
    main.appendChild (juce::ValueTree ("pd", { { "cutoff", cutoff } }), nullptr);
    return ToBinary (main);
}

// Packs a valid preset under each given name. The contents are the same in every entry, so two
// zips from here differ in their entry names alone.
juce::MemoryBlock ZipBytes (const juce::StringArray& entryNames)
{
    juce::ZipFile::Builder builder;

    // The builder takes ownership of each stream and reads it later, in writeToStream(). The true
    // makes the stream copy its bytes; without it the stream would point into a temporary block
    // that is gone after this statement.
    for (const auto& name : entryNames)
        builder.addEntry (new juce::MemoryInputStream (PresetBytes (0.3), true), 0, name, juce::Time (2024, 0, 1, 0, 0));

    juce::MemoryOutputStream out;
    builder.writeToStream (out, nullptr);
    return out.getMemoryBlock();
}

class FileDrop : public ::testing::Test
{
protected:
    // Binds the engine, replaces the dialogs with recorded ones, registers a file type and a knob,
    // then fills a temporary folder with one file for each situation the tests drop.
    FileDrop()
    {
        BindInProcess (core, &engine);
        // The root takes ownership of the presenter, so the raw pointer is taken before the move
        // and serves only to look at the dialogs it recorded.
        auto held = std::make_unique<HeldPresenter>();
        presenter = held.get();
        Root().SetDialogPresenter (std::move (held));
        core.host->AppendModuleString (".wav");
        core.host->AppendModuleString (nullptr);

        // 0.5 means "nothing loaded" throughout: no preset written by these tests uses that value.
        cutoff = std::make_unique<StateKnob> (&core, "cutoff", 0.5);
        Root().GetContainer()->RegisterControl (cutoff.get());

        // Has to be asked before GetInstance() on the next line, which creates the settings if
        // there are none. The destructor deletes them only if this fixture was the one to create
        // them.
        ownsPrefs = KxPrefs::GetInstanceIfExists() == nullptr;
        savedAskToSave = KxPrefs::GetInstance()->bAskToSave;
        folder = juce::File::createTempFile ("drops");
        folder.createDirectory();

        Write ("Pads/Warm.velmarpreset", PresetBytes (0.9));
        Write ("Pads/Cold.velmarpreset", PresetBytes (0.1));
        Write ("Pads/Loud.VELMARPRESET", PresetBytes (0.7));
        // Twelve bytes of plain text under the preset extension: the name is accepted, the content
        // cannot be read. The next file is the opposite case, a readable tree that lacks the "pd"
        // child with the panel state.
        Write ("Pads/Broken.velmarpreset", { "not a preset", 12 });
        Write ("Pads/NoPanel.velmarpreset", ToBinary (juce::ValueTree ("main", { { "presetName", "x" } })));
        // The two zips differ in layout: here the presets lie in a folder inside the zip, in
        // Flat.zip the preset lies at the top level.
        Write ("Good.zip", ZipBytes ({ "Pads/A.velmarpreset", "Pads/B.velmarpreset" }));
        Write ("Flat.zip", ZipBytes ({ "A.velmarpreset" }));
        Write ("kick.WAV", { "RIFF", 4 });
        Write ("notes.txt", { "text", 4 });
        // Write() creates the parent folders, so this makes a folder named like a preset with a
        // file inside that has no extension.
        Write ("dir.velmarpreset/noext", { "x", 1 });
    }

    // Puts the setting back before the instance may be deleted, since GetInstance() afterwards
    // would create a new one. The engine is unbound here because it is declared after the core and
    // so is destroyed before it.
    ~FileDrop() override
    {
        KxPrefs::GetInstance()->bAskToSave = savedAskToSave;

        if (ownsPrefs)
            KxPrefs::DeleteInstance();

        BindInProcess (core, nullptr);
        folder.deleteRecursively();
    }

    void Write (const juce::String& name, const juce::MemoryBlock& bytes)
    {
        auto file = folder.getChildFile (name);
        file.getParentDirectory().createDirectory();
        file.replaceWithData (bytes.getData(), bytes.getSize());
    }

    juce::String Path (const juce::String& name) const { return folder.getChildFile (name).getFullPathName(); }

    // Keeps the order of the names, which decides what a drop of several files does.
    juce::StringArray Paths (const juce::StringArray& names) const
    {
        juce::StringArray paths;

        for (const auto& n : names)
            paths.add (Path (n));

        return paths;
    }

    GuiManager& Root() { return *core.guiManager; }
    PresetManager& Presets() { return *Root().GetPresetManager(); }

    // Declared first and so destroyed last: the knob below is built with a pointer to the core.
    KxCore core { nullptr };
    DropEngine engine;
    HeldPresenter* presenter = nullptr;
    std::unique_ptr<StateKnob> cutoff;
    juce::File folder;
    bool ownsPrefs = false, savedAskToSave = false;
};
}

TEST_F (FileDrop, DragsAreTakenForPresetsZipsAndTheEnginesTypes)
{
    struct Case
    {
        juce::StringArray files;
        bool taken;
    };

    // One acceptable file is enough for the whole drag to be taken, wherever it stands in the
    // list. The last entry, {}, is a Case with no files and taken false, so an empty drag must be
    // refused.
    const std::vector<Case> cases {
        { { "Pads/Warm.velmarpreset" }, true },
        { { "Good.zip" }, true },
        { { "kick.WAV" }, true },
        { { "notes.txt" }, false },
        { { "Pads/Loud.VELMARPRESET" }, false },   // the preset extension is compared with case
        { { "Good.ZIP" }, false },
        { { "dir.velmarpreset/noext" }, false },   // the only dot is in a folder's name
        { { "notes.txt", "Pads/Warm.velmarpreset" }, true },
        {},
    };

    for (const auto& c : cases)
        EXPECT_EQ (Root().isInterestedInFileDrag (Paths (c.files)), c.taken) << c.files.joinIntoString (", ");

    // The same file was taken in the table above, so it was the registered type that let it in.
    Root().ClearModuleFileTypes();
    EXPECT_FALSE (Root().isInterestedInFileDrag (Paths ({ "kick.WAV" })));
}

TEST_F (FileDrop, EachKindOfFileGoesWhereItBelongs)
{
    struct Case
    {
        const char* what;
        juce::StringArray files;
        double cutoffAfter;         // the panel's state after the drop
        juce::String location;      // the current preset's file after the drop, "" when unchanged
        juce::StringArray engineHeard;
        juce::StringArray dialogs;  // ids of the dialogs shown
    };

    // Together the cases fix how a list is walked. A preset that loads, a file handed to the
    // engine and a zip with a wrong layout each end the drop; a zip offered for import, an unknown
    // type and a preset that fails to load let it go on to the next file. So { notes.txt,
    // kick.WAV, Warm } skips the text file, hands over the sound and never reaches Warm, leaving
    // cutoff at 0.5.
    const std::vector<Case> cases {
        // A preset starts from the blank preset's default state, then loads its own.
        { "preset", { "Pads/Warm.velmarpreset" }, 0.9, "Pads/Warm.velmarpreset", { "state load", "state load" }, {} },
        { "only the first of two presets", { "Pads/Cold.velmarpreset", "Pads/Warm.velmarpreset" }, 0.1,
          "Pads/Cold.velmarpreset", { "state load", "state load" }, {} },
        { "zip: asked to import, then the next file", { "Good.zip", "kick.WAV" }, 0.5, "",
          { "dropped " + Path ("kick.WAV") }, { "importPresetName" } },
        { "zip with a wrong layout ends the drop", { "Flat.zip", "Pads/Warm.velmarpreset" }, 0.5, "", {}, { "wrongZipFile" } },
        { "engine file, any case", { "notes.txt", "kick.WAV", "Pads/Warm.velmarpreset" }, 0.5, "",
          { "dropped " + Path ("kick.WAV") }, {} },
        { "unknown type", { "notes.txt" }, 0.5, "", {}, {} },
        { "corrupt preset keeps the state, the next file loads", { "Pads/Broken.velmarpreset", "Pads/Cold.velmarpreset" },
          0.1, "Pads/Cold.velmarpreset", { "state load", "state load" }, {} },
        { "preset without panel state keeps the state", { "Pads/NoPanel.velmarpreset" }, 0.5, "", {}, {} },
        { "capital extension reaches the drop but is not loaded", { "Pads/Loud.VELMARPRESET" }, 0.5, "", {}, {} },
    };

    for (const auto& c : cases)
    {
        // The last case's load completes first: until then other loads are refused.
        TestSupport::PumpMessages (5);
        // Each case starts from the same state: the neutral knob value, no current preset, an
        // empty journal and no dialogs. A value left from the case before could pass for a load.
        cutoff->widgetValue = 0.5;
        Presets().SetCurrentPreset ({});
        engine.journal.clear();
        presenter->dialogs.clear();

        Root().filesDropped (Paths (c.files), 0, 0);

        EXPECT_EQ (cutoff->widgetValue, c.cutoffAfter) << c.what;
        // The empty location is handled apart because Path ("") would give the test folder itself,
        // not an empty string.
        EXPECT_EQ (Presets().GetCurrentPreset().location, c.location.isEmpty() ? juce::String() : Path (c.location)) << c.what;
        EXPECT_EQ (engine.journal, c.engineHeard) << c.what;

        // Comparing the complete list of ids also catches a dialog that should not have been
        // shown.
        juce::StringArray shown;

        for (const auto& d : presenter->dialogs)
            shown.add (d.request.dialogId);

        EXPECT_EQ (shown, c.dialogs) << c.what;
    }
}

TEST_F (FileDrop, ACorruptPresetLeavesTheCurrentPresetAndItsHistory)
{
    // Created before the load, so that it is there to catch the message the load writes.
    TestSupport::CapturingLogger log;
    PresetInfo current;
    current.name = "Mine";
    // No file is written under this name; the test needs only a location that it can recognise
    // afterwards.
    current.location = Path ("Pads/Mine.velmarpreset");
    Presets().SetCurrentPreset (current);
    Root().GetUndoManager().beginNewTransaction();
    Root().GetUndoManager().perform (new NoOpStep());

    EXPECT_FALSE (Root().OnLoadFile (Path ("Pads/Broken.velmarpreset")));
    EXPECT_EQ (Presets().GetCurrentPreset().location, current.location);
    EXPECT_TRUE (Root().GetUndoManager().canUndo()) << "no reset to a blank preset";
    EXPECT_TRUE (log.Contains ("Dropped preset file not loaded"));
}

TEST_F (FileDrop, UnsavedChangesAreAskedAboutFirstAndNoLoadsTheFile)
{
    // The question needs both: the setting that allows asking and a state with unsaved changes.
    KxPrefs::GetInstance()->bAskToSave = true;
    Root().SetDirty (true, false);

    // True here means that the file was accepted, not that it is loaded: the knob still stands at
    // 0.5 until the question is answered.
    EXPECT_TRUE (Root().OnLoadFile (Path ("Pads/Warm.velmarpreset")));
    ASSERT_EQ (presenter->dialogs.size(), 1u);
    const auto& asked = presenter->dialogs[0];
    EXPECT_EQ (asked.request.dialogId, "droppedPresetFile");
    EXPECT_EQ (asked.request.kind, DialogPresenter::Request::Kind::yesNoCancel);
    EXPECT_EQ (asked.request.title, "Save Your Changes?");
    EXPECT_EQ (cutoff->widgetValue, 0.5) << "nothing loaded before the answer";

    // The same recorded dialog is answered twice. Cancel comes first, because it must leave
    // everything as it was for "no" to show that it is what loads the file.
    asked.onClosed (DialogPresenter::cancel, {});
    EXPECT_EQ (cutoff->widgetValue, 0.5);
    asked.onClosed (DialogPresenter::no, {});
    EXPECT_EQ (cutoff->widgetValue, 0.9);
    EXPECT_FALSE (Root().IsDirty());
}

TEST_F (FileDrop, TheImportQuestionOffersTheCollectionAndItsCount)
{
    Root().filesDropped (Paths ({ "Good.zip" }), 0, 0);
    ASSERT_EQ (presenter->dialogs.size(), 1u);
    const auto& request = presenter->dialogs[0].request;
    EXPECT_EQ (request.kind, DialogPresenter::Request::Kind::textInput);
    EXPECT_EQ (request.title, "Import Preset Collection?");
    // The count comes from the two entries of Good.zip, and the suggested name below is the zip's
    // name without its extension.
    EXPECT_EQ (request.text, "Import this collection of 2 presets?");
    EXPECT_EQ (request.initialText, "Good");
    EXPECT_EQ (request.confirmText, "Import");
}

TEST_F (FileDrop, EngineFileTypesWaitForAnEngine)
{
    EXPECT_EQ (Root().GetModuleFileTypes(), juce::StringArray { ".wav" }) << "registered through the host";

    // A file dropped while no engine is bound is not kept for later: after binding again the
    // journal is still empty.
    BindInProcess (core, nullptr);
    Root().filesDropped (Paths ({ "kick.WAV" }), 0, 0);
    BindInProcess (core, &engine);
    EXPECT_TRUE (engine.journal.isEmpty());

    Root().filesDropped (Paths ({ "kick.WAV", "kick.WAV" }), 0, 0);
    EXPECT_EQ (engine.journal, juce::StringArray { "dropped " + Path ("kick.WAV") }) << "the first one ends the drop";
}

TEST_F (FileDrop, TheImportAnswerImportsTheLastZipOfferedAndShowsAFailure)
{
    const auto userFolder = folder.getChildFile ("User");
    userFolder.createDirectory();
    // The preset database is a shared instance, so it is pointed into the temporary folder for the
    // imports and back again at the end of the test.
    PresetDB::GetInstance()->SetUserPresetFolder (userFolder.getFullPathName());
    // The second entry's name climbs out of its own folder with "..", next to a first entry that
    // is in order.
    Write ("Escaping.zip", ZipBytes ({ "Pads/A.velmarpreset", "../B.velmarpreset" }));

    // Flat.zip is refused with a dialog of its own at index 0, so the import question for Good.zip
    // is at index 1.
    Root().filesDropped (Paths ({ "Flat.zip" }), 0, 0);
    Root().filesDropped (Paths ({ "Good.zip" }), 0, 0);
    ASSERT_EQ (presenter->dialogs.size(), 2u);
    // A name entered before cancelling must not start an import.
    presenter->dialogs[1].onClosed (DialogPresenter::cancel, "Ignored");
    EXPECT_FALSE (userFolder.getChildFile ("Ignored").exists());

    // The colon is dropped and the space stays, giving "My Pads". The entry keeps its own path
    // below that folder, hence "My Pads/Pads/A.velmarpreset".
    presenter->dialogs[1].onClosed (DialogPresenter::ok, "My: Pads");
    EXPECT_TRUE (userFolder.getChildFile ("My Pads/Pads/A.velmarpreset").existsAsFile())
        << "under the entered name made a legal file name";

    // This zip has its presets in folders where Flat.zip has none, so it is offered for import;
    // the failure shows only after the answer, as a fourth dialog.
    Root().filesDropped (Paths ({ "Escaping.zip" }), 0, 0);
    ASSERT_EQ (presenter->dialogs.size(), 3u);
    presenter->dialogs[2].onClosed (DialogPresenter::ok, "Escaping");
    ASSERT_EQ (presenter->dialogs.size(), 4u);
    EXPECT_EQ (presenter->dialogs[3].request.dialogId, "errorImporting");
    EXPECT_EQ (presenter->dialogs[3].request.title, "Presets Were Not Imported From Zip File!");
    EXPECT_FALSE (folder.getChildFile ("B.velmarpreset").exists());

    PresetDB::GetInstance()->SetUserPresetFolder (GetPresetRootFolder().getFullPathName(), PresetDB::FolderSource::storedSetting);
}

TEST_F (FileDrop, APresetFromOutsideTheLibraryOpensTheSaveDialogToKeepIt)
{
    // Both libraries keep their presets already: only a preset from elsewhere is offered a place.
    const auto inUser = PresetDB::GetInstance()->GetUserPresetFolder().getChildFile ("Drop Tests/Pads/Inside.velmarpreset");
    const auto inFactory = GetFactoryPresetFolder().getChildFile ("Drop Tests/Pads/Factory.velmarpreset");
    struct Case { juce::File file; double cutoff; bool offered; const char* what; };
    const Case cases[] = {
        { inUser, 0.4, false, "in the user's library" },
        { inFactory, 0.6, false, "in the factory library" },
        { folder.getChildFile ("Pads/Warm.velmarpreset"), 0.9, true, "from outside" },
    };
    auto& window = Presets().GetSavePresetWindow();

    for (const auto& c : cases)
    {
        // The preset from outside was already written by the fixture; only the two library files
        // have to be made here.
        if (! c.file.isAChildOf (folder))
        {
            const auto bytes = PresetBytes (c.cutoff);
            ASSERT_TRUE (c.file.getParentDirectory().createDirectory()) << c.what;
            ASSERT_TRUE (c.file.replaceWithData (bytes.getData(), bytes.getSize())) << c.what;
        }

        Root().filesDropped (juce::StringArray (c.file.getFullPathName()), 0, 0);
        EXPECT_EQ (cutoff->widgetValue, c.cutoff) << c.what;
        EXPECT_EQ (window.IsShowing(), c.offered) << c.what;
        // A load still under way would make the next drop be refused. The window is hidden
        // afterwards so that the next case does not find it open.
        TestSupport::PumpMessagesUntil ([this] { return ! Presets().IsLoading(); });
        window.Hide();
    }

    // Two steps up from "Drop Tests/Pads/Inside.velmarpreset" is "Drop Tests", so the test's own
    // folder goes and the library around it stays.
    inUser.getParentDirectory().getParentDirectory().deleteRecursively();
    inFactory.getParentDirectory().getParentDirectory().deleteRecursively();
}
