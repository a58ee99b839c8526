// The Save Preset dialog on a running instance of the demo engine: where a save goes (new file,
// blank name, the current user preset's own file, an edited factory preset's user copy), the
// overwrite question and its answers, the load that waited for the save, and the category choices.
#include <gtest/gtest.h>

#include "PresetEditorFixture.h"
#include "presets/PresetDropList.h"
#include "presets/PresetFileReader.h"

namespace SavePresetWindowTests
{
using namespace GuiTest;

namespace
{
constexpr int cancel = DialogPresenter::cancel, no = DialogPresenter::no, yes = DialogPresenter::yes;

// Every test starts with the editor open, and its presets go into the collection "Save Tests". The
// base class sets up first, because OpenEditor works on what it made.
class SaveDialog : public PresetEditorTest
{
protected:
    SaveDialog() : PresetEditorTest ("Save Tests") {}

    void SetUp() override
    {
        PresetEditorTest::SetUp();
        OpenEditor();
    }

    SavePresetWindow& Window() { return Presets().GetSavePresetWindow(); }

    // Hides the base class function of the same name and fixes the category to "Pads". The tests
    // look the results up by an id made of "id-" and the preset's name, as in "id-B".
    PresetInfo SaveAt (const juce::String& name, const juce::String& fileName, double volume)
    {
        return PresetEditorTest::SaveAt ("Pads", name, fileName, volume);
    }

    // Sets the fields without notifications, so no change callback runs and the dialog sees the
    // texts only when it reads them.
    void Fill (const juce::String& collectionName, const juce::String& category, const juce::String& name)
    {
        Window().GetCollectionBox().setText (collectionName, juce::dontSendNotification);
        Window().GetCategoryBox().setText (category, juce::dontSendNotification);
        Window().GetNameEditor().setText (name, false);
    }

    // Calls the button handler directly, unlike triggerClick, so the save has been handled when
    // this returns and a test can check on the next line.
    void ClickSave()
    {
        Window().buttonClicked (&Window().GetSaveButton());
    }

};
}

TEST_F (SaveDialog, ANewNameIsSavedWhereItsNamesSayAndBecomesTheCurrentPreset)
{
    // A name of blanks is not an empty name: it is accepted and kept as typed, but it cannot serve
    // as a file name.
    struct Case { const char* what; const char* name; bool hexFileName; };
    const Case cases[] = {
        { "plain name", "Warm Pad", false },
        { "blanks only: a random file name, the name as typed", "   ", true },
    };

    for (const auto& c : cases)
    {
        Window().Show();
        ASSERT_TRUE (Window().IsShowing()) << c.what;
        Fill ("Save Tests", "Keys", c.name);
        ClickSave();

        EXPECT_FALSE (Window().IsShowing()) << c.what;
        // Neither target file exists yet, so there is nothing to ask about.
        EXPECT_EQ (presenter->Find (SavePresetWindow::overwriteId), nullptr) << c.what;
        const auto& record = Window().GetRecord();
        const juce::File file (record.location);
        EXPECT_TRUE (file.existsAsFile()) << c.what;
        EXPECT_TRUE (file.isAChildOf (userFolder.getChildFile ("Save Tests").getChildFile ("Keys"))) << c.what;
        EXPECT_EQ (record.name, c.name) << c.what;
        EXPECT_EQ (record.presetID.length(), 32) << c.what;

        // The random file name is 32 hexadecimal digits; the plain name is used for the file
        // unchanged.
        if (c.hexFileName)
            EXPECT_TRUE (file.getFileNameWithoutExtension().containsOnly ("0123456789abcdef")
                         && file.getFileNameWithoutExtension().length() == 32) << c.what;
        else
            EXPECT_EQ (file.getFileNameWithoutExtension(), c.name) << c.what;

        EXPECT_EQ (Presets().GetCurrentPreset().presetID, record.presetID) << c.what;
        // A finished save leaves no unsaved changes behind.
        EXPECT_FALSE (root->IsDirty()) << c.what;
    }
}

TEST_F (SaveDialog, TypedNamesStayInsideTheUserTree)
{
    Window().Show();
    Fill ("Save Tests", "Keys", "a/b:c");
    ClickSave();
    EXPECT_FALSE (Window().IsShowing());
    const juce::File saved (Window().GetRecord().location);
    EXPECT_EQ (saved.getParentDirectory(), userFolder.getChildFile ("Save Tests").getChildFile ("Keys"));
    // The slash and the colon are dropped from the file name, so no extra folder comes from the
    // slash. The record keeps the name as it was typed.
    EXPECT_EQ (saved.getFileNameWithoutExtension(), "abc");
    EXPECT_EQ (Window().GetRecord().name, "a/b:c");

    Window().Show();
    Fill ("Save Tests", "../../up", "Escape");
    ClickSave();
    EXPECT_TRUE (Window().IsShowing()) << "refused: nothing written, the dialog stays";
    // Two steps up from "Save Tests" is the folder that holds the user folder, which is where a
    // path joined without a check would put "up".
    EXPECT_FALSE (userFolder.getParentDirectory().getChildFile ("up").exists());
    EXPECT_FALSE (userFolder.getChildFile ("Save Tests").getChildFile ("..up").exists());
}

TEST_F (SaveDialog, WithoutACategoryOrANameNothingHappens)
{
    Window().Show();
    Fill ("Save Tests", "", "Name");
    ClickSave();
    EXPECT_TRUE (Window().IsShowing());
    // A truly empty name is refused, while one of blanks is saved under a random file name.
    Fill ("Save Tests", "Pads", "");
    ClickSave();
    EXPECT_TRUE (Window().IsShowing());
    // The collection folder is missing too, so a refused save does not even create folders.
    EXPECT_FALSE (userFolder.getChildFile ("Save Tests").exists());
}

TEST_F (SaveDialog, SavingOverTheCurrentUserPresetWritesItsFileAfterAYes)
{
    // The file name differs from the preset's name, so a save that built its path from the name
    // "Bass" would miss this file and ask nothing.
    const auto existing = SaveAt ("Bass", "odd file name", 0.3);
    Presets().RebuildPresetLists ("Save Tests");
    Presets().SelectCategory ("Pads");
    ASSERT_TRUE (Presets().SetCurrentPreset (existing));

    // Yes comes last because it is the answer that closes the dialog and writes the file. After
    // Cancel and No the dialog is still open, and the next round shows it again.
    for (const int answer : { cancel, no, yes })
    {
        // Forgets the question of the round before, so Find can only return the one this save
        // asked.
        presenter->shown.clear();
        Window().Show();
        EXPECT_EQ (Window().GetNameEditor().getText(), "Bass");
        EXPECT_EQ (Window().GetCategoryBox().getText(), "Pads");
        EXPECT_EQ (Window().GetCollectionBox().getText(), "Save Tests");
        TestSupport::SetEngineVolume (*processor, 0.7);
        ClickSave();

        const auto* question = presenter->Find (SavePresetWindow::overwriteId);
        ASSERT_NE (question, nullptr) << answer;
        EXPECT_EQ (question->request.title, "Overwrite existing preset?");
        EXPECT_EQ (question->request.text, "Would you like to overwrite this preset?");
        EXPECT_EQ (Window().GetRecord().location, existing.location) << "the file name differs from the name";
        EXPECT_EQ (Window().GetRecord().presetID, existing.presetID) << "the listed preset keeps its id";
        // The recording presenter shows nothing and only keeps the request, so the test gives the
        // user's answer through the callback.
        question->onClosed (answer, {});
        EXPECT_EQ (Window().IsShowing(), answer != yes) << answer;
    }

    // Loading the file now gives the state saved after the Yes.
    TestSupport::SetEngineVolume (*processor, 0.1);
    // The engine was just moved to 0.1 and the file first held 0.3, so a volume of 0.7 can only
    // come from the overwritten file.
    ASSERT_TRUE (Presets().LoadPresetFile (existing.location, false));
    EXPECT_EQ (EngineCounters().volume, 0.7);
}

TEST_F (SaveDialog, AWaitingLoadFollowsTheSaveAndCancellingLoadsNothing)
{
    SaveAt ("A", "A", 0.1);
    SaveAt ("B", "B", 0.2);
    Presets().RebuildPresetLists ("Save Tests");
    Presets().SelectCategory ("Pads");
    Presets().SetCurrentPreset ({});
    // A row of the list as it is now. It stays right for both rounds, because the cancelled one
    // writes nothing and the saved preset goes to "Leads", not to the "Pads" list shown here.
    const int b = Presets().FindIndexByID ("id-B");
    ASSERT_GE (b, 0);

    struct Case { const char* what; bool save; bool loaded; };
    // The cancelled round runs first, while there is still no current preset; after the saved
    // round B is current and the check for "not loaded" could not hold.
    for (const Case c : { Case { "cancelled", false, false }, Case { "saved", true, true } })
    {
        // A value that none of the saved presets has, so 0.2 afterwards proves that B was loaded,
        // and any other value that it was not.
        TestSupport::SetEngineVolume (*processor, 0.9);
        Presets().SetPendingLoadIndex (b);
        Window().Show();
        Fill ("Save Tests", "Leads", "Fresh");

        if (c.save)
            ClickSave();
        else
            Window().buttonClicked (&Window().GetCancelButton());

        // The load may go on after the click returns, so the messages run until it is over; when
        // nothing is loading there is nothing to wait for.
        TestSupport::PumpMessagesUntil ([this] { return ! Presets().IsLoading(); });
        EXPECT_FALSE (Window().IsShowing()) << c.what;
        // The waiting row is cleared on both ways out; left in place, it would be loaded by a
        // later save that has nothing to do with it.
        EXPECT_EQ (Presets().GetPendingLoadIndex(), -1) << c.what;
        EXPECT_EQ (EngineCounters().volume == 0.2, c.loaded) << c.what;
        EXPECT_EQ (Presets().GetCurrentPreset().presetID == "id-B", c.loaded) << c.what;
    }

    // The extension is taken from a path made of placeholder names: everything from the last dot
    // on, the dot included.
    EXPECT_TRUE (userFolder.getChildFile ("Save Tests/Leads").getChildFile ("Fresh").withFileExtension (
                     GetUserPresetFilePath ("a", "b", "c", false).fromLastOccurrenceOf (".", true, false)).existsAsFile());
}

TEST_F (SaveDialog, TheCategoryBoxNeverOffersTheSpecialLists)
{
    SaveAt ("A", "A", 0.1);
    Presets().RebuildPresetLists ("Save Tests");
    // One of the special lists is the selected category when the dialog opens, the case in which
    // its name could slip into the box. Such names start with "<".
    Presets().SelectCategory ("<All Presets>");
    Presets().SetCurrentPreset ({});

    Window().Show();
    auto& box = Window().GetCategoryBox();

    for (int i = 0; i < box.getNumItems(); ++i)
        EXPECT_FALSE (box.getItemText (i).startsWith ("<")) << box.getItemText (i);

    // Without this an empty box would pass, since the loop above would check nothing.
    EXPECT_GE (box.getNumItems(), 1);
}

TEST_F (SaveDialog, WithTheTypeRowHiddenTheCurrentPresetsTypeIsKept)
{
    TestSupport::SetEngineVolume (*processor, 0.4);
    PresetInfo effect;
    effect.collection = "Save Tests";
    effect.category = "Fx";
    effect.name = effect.displayName = "Echo";
    effect.presetID = "id-Echo";
    effect.presetType = 1;
    effect.location = GetUserPresetFilePath (effect.collection, effect.category, "Echo", false);
    // Saved directly and not through the dialog, so the type of 1 is known to come from the
    // descriptor.
    ASSERT_TRUE (Presets().SavePreset (effect, true, false));
    Presets().RebuildPresetLists ("Save Tests");
    Presets().SelectCategory ("Fx");
    ASSERT_TRUE (Presets().SetCurrentPreset (effect));

    // With the row hidden the user has no way to state a type, so the dialog has to take it from
    // the current preset. The new name below makes this a new preset and not an overwrite of
    // "Echo".
    Window().HideTypeControls();
    EXPECT_FALSE (Window().AreTypeControlsShown());
    Window().Show();
    Fill ("Save Tests", "Fx", "Echo Two");
    ClickSave();
    EXPECT_EQ (Window().GetRecord().presetType, 1);
}

TEST_F (SaveDialog, AnEditedFactoryPresetGoesToItsUserCopyAndASecondSaveAsks)
{
    const auto saved = SaveAt ("Factory One", "Factory One", 0.3);
    const auto factoryFile = GetFactoryPresetFolder().getChildFile ("Save Tests/Pads/Factory One" + juce::String (presetFileExtension));
    ASSERT_TRUE (factoryFile.getParentDirectory().createDirectory().wasOk());
    // Moves the file, so the user path it came from is free again and the first save below finds
    // nothing to overwrite.
    ASSERT_TRUE (juce::File (saved.location).moveFileTo (factoryFile));

    auto factory = saved;
    factory.location = factoryFile.getFullPathName();
    // The descriptor keeps its id and names and differs only in its location, which now points
    // into the factory tree.
    Presets().SetCurrentPresetInfo (factory);

    Window().Show();
    Fill ("Save Tests", "Pads", "Factory One");
    ClickSave();
    EXPECT_EQ (presenter->Find (SavePresetWindow::overwriteId), nullptr);
    // The copy lands on the very path the preset had before it was moved: same collection,
    // category and name, but in the user tree.
    EXPECT_EQ (juce::File (Window().GetRecord().location), juce::File (saved.location));
    EXPECT_TRUE (juce::File (saved.location).existsAsFile());
    EXPECT_TRUE (factoryFile.existsAsFile()) << "the factory file is never written";

    // The save made the user copy current, so the factory preset is put back. Everything is as
    // before except that the copy now exists, and that alone brings up the question.
    Presets().SetCurrentPresetInfo (factory);
    Window().Show();
    Fill ("Save Tests", "Pads", "Factory One");
    ClickSave();
    EXPECT_NE (presenter->Find (SavePresetWindow::overwriteId), nullptr);
    // The question was left unanswered, so the dialog is still open.
    Window().Hide();

    // This folder was made by the test in the factory tree, so the test removes it.
    GetFactoryPresetFolder().getChildFile ("Save Tests").deleteRecursively();
}

TEST_F (SaveDialog, YesToSaveChangesLoadsTheClickedPresetWhenTheSaveShiftsItsRow)
{
    SaveAt ("B", "B", 0.2);
    SaveAt ("D", "D", 0.4);
    Presets().RebuildPresetLists ("Save Tests");
    Presets().SelectCategory ("Pads");
    // Makes a click on another preset ask first when there are unsaved changes.
    KxPrefs::GetInstance()->bAskToSave = true;
    KxPrefs::GetInstance()->bPinPresetDrop = true;
    Presets().ShowPresetDropList (*root, { 0, GuiManager::toolbarHeight });
    auto& browser = *Presets().GetPresetDropList();

    // Changed work, a click on "D", "Yes": the dialog opens; the new "A" sorts before "D".
    TestSupport::SetEngineVolume (*processor, 0.9);
    root->SetDirty (true, false);
    const int d = Presets().FindIndexByID ("id-D");
    // B is row 0 and D is row 1. Once "A" is saved the rows are A, B, D: D moves to 2 and row 1
    // becomes B. A load that kept the old number would therefore bring B with a volume of 0.2.
    ASSERT_EQ (d, 1);
    auto* column = browser.GetPresetList().GetColumn (0);
    // Hands a left click to the list's model directly, with a made-up mouse event; the row comes
    // from the first argument and not from the event's position.
    column->getModel()->listBoxItemClicked (d, juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {},
                                            juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                            column, column, juce::Time::getCurrentTime(), {}, juce::Time::getCurrentTime(), 1, false));
    const auto* asked = presenter->Find ("load");
    ASSERT_NE (asked, nullptr);
    // Yes does not save at once: it opens the dialog, and the clicked preset waits until that save
    // is done.
    asked->onClosed (yes, {});
    ASSERT_TRUE (Window().IsShowing());

    Fill ("Save Tests", "Pads", "A");
    ClickSave();
    WaitForLoad();

    EXPECT_EQ (Presets().GetCurrentPreset().presetID, "id-D");
    // D's own volume, neither the 0.2 of B nor the 0.9 that was just saved as "A".
    EXPECT_EQ (EngineCounters().volume, 0.4);
    EXPECT_FALSE (root->IsDirty());
    EXPECT_EQ (Presets().GetPendingLoadIndex(), -1);
    browser.Hide (false);
    KxPrefs::GetInstance()->bAskToSave = false;
}

TEST_F (SaveDialog, NamesWhoseFolderFormDiffersAreListedAtOnceUnderThatForm)
{
    Window().Show();
    Fill ("Save Tests: Vol 1", "Bass/Lead", "Typed");
    ClickSave();
    ASSERT_FALSE (Window().IsShowing());

    // The characters a file name cannot hold are dropped, which gives "Save Tests Vol 1" and
    // "BassLead". Using the same JUCE function keeps the test in step with it.
    const auto collectionFolder = juce::File::createLegalFileName ("Save Tests: Vol 1");
    const auto categoryFolder = juce::File::createLegalFileName ("Bass/Lead");
    const auto current = Presets().GetCurrentPreset();
    EXPECT_TRUE (juce::File (current.location).existsAsFile());
    EXPECT_EQ (juce::File (current.location).getParentDirectory(), userFolder.getChildFile (collectionFolder).getChildFile (categoryFolder));

    // In the database and the lists now, without a rescan.
    PresetInfo entered;
    ASSERT_TRUE (PresetDB::GetInstance()->FindPresetByID (current.presetID, entered));
    // The entry carries the folder's name and not the typed one. With the typed text the preset
    // would be listed under a collection that no folder on the disk matches.
    EXPECT_EQ (entered.collection, collectionFolder);
    EXPECT_EQ (entered.category, categoryFolder);
    // The browser has moved to the new collection and category, so the saved preset is found in
    // the list on show.
    EXPECT_EQ (Presets().GetSelectedCollection(), collectionFolder);
    EXPECT_EQ (Presets().GetSelectedCategoryName (false), categoryFolder);
    EXPECT_GE (Presets().FindIndexByID (current.presetID), 0);
    userFolder.getChildFile (collectionFolder).deleteRecursively();
}

TEST_F (SaveDialog, EachSaveWritesItsOwnKeywordsAndTheNextInstanceReadsThemBack)
{
    // Two different texts, saved one after the other in the same dialog, so keywords left over
    // from the first save would show up in the second file.
    const std::pair<const char*, const char*> saves[] { { "First", "warm airy" }, { "Second", "dark gritty" } };
    juce::StringArray locations;

    for (auto [name, keywords] : saves)
    {
        Window().Show();
        Fill ("Save Tests", "Pads", name);
        Window().GetKeywordsEditor().setText (keywords, false);
        ClickSave();
        ASSERT_FALSE (Window().IsShowing()) << name;
        locations.add (Presets().GetCurrentPreset().location);
    }

    // Another instance loads each file: the keywords it reads are the ones typed for it.
    RestartInstance();
    // The restart replaces the instance together with its root, so the recording presenter has to
    // be installed again.
    presenter = UseRecordingPresenter (*root);

    for (int i = 0; i < 2; ++i)
    {
        // Reads the file without loading it, which shows what was written; the load further down
        // shows what the new instance makes of it.
        const auto read = ReadPresetFile (juce::File (locations[i]));
        ASSERT_TRUE (read.IsValid()) << locations[i];
        EXPECT_EQ (read.tree.getProperty ("optionalKeywords").toString(), saves[i].second) << saves[i].first;
        ASSERT_TRUE (Presets().LoadPresetFile (locations[i], true));
        WaitForLoad();
        EXPECT_EQ (Presets().GetLastKeywords(), saves[i].second) << saves[i].first;
    }
}

TEST_F (SaveDialog, BesideEachFieldTheDialogShowsItsOwnColour)
{
    // Opened the way the toolbar's save item opens it, and drawn into the editor as the user sees it.
    Presets().ShowSaveWindow();
    TestSupport::PumpMessages (100);
    ASSERT_TRUE (Window().IsShowing());
    ASSERT_TRUE (editor->isParentOf (&Window())) << "shown inside the editor";
    // A picture of the whole editor and not of the dialog alone, so anything showing through or
    // drawn over the dialog is caught. At scale 1 a pixel of the image is a point of the editor.
    const auto shown = editor->createComponentSnapshot (editor->getLocalBounds(), false, 1.0f);
    const auto origin = editor->getLocalPoint (&Window(), juce::Point<int>());
    const juce::Colour dialogColour (0xff282828);

    const std::pair<const char*, juce::Component*> fields[] { { "collection", &Window().GetCollectionBox() },
                                                              { "category", &Window().GetCategoryBox() },
                                                              { "name", &Window().GetNameEditor() },
                                                              { "keywords", &Window().GetKeywordsEditor() } };

    for (auto [what, field] : fields)
    {
        // The field's bounds count from the dialog's corner; adding the origin turns them into
        // positions in the picture.
        const auto bounds = field->getBounds() + origin;

        // Every row the field covers, from the dialog's left edge to the field and from the field
        // to the right edge.
        for (int y = bounds.getY(); y < bounds.getBottom(); ++y)
            for (auto [from, to] : { std::pair (origin.x, bounds.getX()), std::pair (bounds.getRight(), origin.x + Window().getWidth()) })
                for (int x = from; x < to; ++x)
                    if (shown.getPixelAt (x, y) != dialogColour)
                    {
                        // Reported from the dialog's own corner, so the numbers can be compared
                        // with its layout wherever the editor places it.
                        ADD_FAILURE() << what << ": " << shown.getPixelAt (x, y).toDisplayString (true) << " at " << x - origin.x
                                      << ", " << y - origin.y << " of the dialog";
                        // One wrong pixel is enough. A wrong background would otherwise add a
                        // failure for each of its pixels.
                        return;
                    }
    }

    Window().Hide();
}
}
