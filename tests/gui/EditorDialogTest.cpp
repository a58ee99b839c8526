// The editor root's questions in its own in-editor dialogs, in a real window under Xvfb: dimmed
// panel, modal question, answered by a key. Set VELMAR_SCREENSHOT_DIR to keep the picture.
#include <gtest/gtest.h>

#include <cstdlib>
#include "EditorFixture.h"
#include "windows/SafeDialogManager.h"
#include "windows/SafeMsgDialog.h"

using namespace GuiTest;

namespace
{
// Does nothing unless VELMAR_SCREENSHOT_DIR is set and not empty, so an ordinary run writes no
// files.
void KeepPicture (const juce::Image& image, const juce::String& name)
{
    const auto folder = juce::SystemStats::getEnvironmentVariable ("VELMAR_SCREENSHOT_DIR", {});

    if (folder.isEmpty())
        return;

    const auto target = juce::File (folder).getChildFile (name + ".png");
    target.getParentDirectory().createDirectory();
    // FileOutputStream appends to a file that already exists, so the old picture has to go first
    // or the new PNG would land behind it.
    target.deleteFile();
    juce::FileOutputStream out (target);
    juce::PNGImageFormat().writeImageToStream (image, out);
}

// Allows each channel to be off by 2, to absorb rounding in the blend: 100 against 102 passes, 100
// against 103 fails. Alpha is not compared.
bool Near (juce::Colour a, juce::Colour b)
{
    return std::abs (a.getRed() - b.getRed()) <= 2 && std::abs (a.getGreen() - b.getGreen()) <= 2
           && std::abs (a.getBlue() - b.getBlue()) <= 2;
}

class EditorDialogs : public EditorTest
{
protected:
    void SetUp() override
    {
        // The skip leaves SetUp before the fixture has built anything. GoogleTest still calls
        // TearDown, which therefore has to cope with a null editor.
        if (std::getenv ("DISPLAY") == nullptr)
            GTEST_SKIP() << "needs a display (the test command runs Xvfb)";

        EditorTest::SetUp();
        auto& shell = OpenEditor();
        // Gives the editor a native window of its own. Type needs that peer to send keys through.
        shell.addToDesktop (juce::ComponentPeer::windowIsTemporary);
        shell.setVisible (true);
        TestSupport::PumpMessages (200);
        // Null if the root uses some other kind of presenter; Message and ButtonTexts dereference
        // it unchecked.
        presenter = dynamic_cast<EditorDialogPresenter*> (&root->GetDialogPresenter());
        savedAskToSave = KxPrefs::GetInstance()->bAskToSave;
    }

    void TearDown() override
    {
        // An editor exists only if SetUp got past the skip. The preference is put back, and the
        // window taken off the desktop, before the base class deletes the editor and shuts the
        // engine down.
        if (editor != nullptr)
        {
            KxPrefs::GetInstance()->bAskToSave = savedAskToSave;
            editor->removeFromDesktop();
        }

        EditorTest::TearDown();
    }

    // Hands the key to the window's peer, as the system would, so keyboard focus decides who gets
    // it. The pumping afterwards lets the answer's posted messages run before the test looks.
    void Type (const juce::KeyPress& key)
    {
        editor->getPeer()->handleKeyPress (key);
        TestSupport::PumpMessages (50);
    }

    // At scale 1.0 one image pixel is one editor unit, so component coordinates can index the
    // picture directly.
    juce::Image Snapshot() { return editor->createComponentSnapshot (editor->getLocalBounds(), false, 1.0f); }

    SafeMsgDialog& Message() { return presenter->GetMessageDialog(); }

    // Keeps the dialog's own order, so comparing the list checks the number, the captions and the
    // order of the buttons together.
    juce::StringArray ButtonTexts()
    {
        juce::StringArray texts;

        for (auto* b : Message().GetVisibleButtons())
            texts.add (b->getButtonText());

        return texts;
    }

    EditorDialogPresenter* presenter = nullptr;
    bool savedAskToSave = false;
};
}

TEST_F (EditorDialogs, SaveChangesQuestionDimsThePanelAndAKeyAnswersIt)
{
    ASSERT_NE (presenter, nullptr) << "the editor root shows its own dialogs by default";
    // Has to be taken before the question opens, as the undimmed reference for both pixel checks
    // below.
    const auto before = Snapshot();

    KxPrefs::GetInstance()->bAskToSave = true;
    root->SetDirty (true, false);
    root->NewPreset (true);
    TestSupport::PumpMessages (100);

    ASSERT_TRUE (Message().IsShowing());
    auto* window = Message().GetDialog();
    EXPECT_EQ (window->GetTitle(), "Save Your Changes?");
    EXPECT_EQ (ButtonTexts(), juce::StringArray ({ "Yes", "No", "Cancel" }));

    auto* background = SafeDialogManager::GetInstance()->GetBackground (root);
    ASSERT_NE (background, nullptr);
    EXPECT_EQ (background->getParentComponent(), root);
    // JUCE paints children in order, so the last one is in front.
    EXPECT_EQ (root->getChildComponent (root->getNumChildComponents() - 1), background) << "on top of the panel";
    EXPECT_EQ (background->getBounds(), root->getLocalBounds());
    EXPECT_EQ (window->getParentComponent(), background);

    const auto shown = Snapshot();
    KeepPicture (shown, "editor-question-dialog");

    // A corner of the panel, away from the centred dialog, is the panel's colour under 60 % grey.
    const juce::Point<int> corner (4, editor->getHeight() - 4);
    // Each channel becomes 40 % panel plus 60 % of 0x55 (85): a panel value of 200 gives 80 + 51 =
    // 131.
    const auto expected = before.getPixelAt (corner.x, corner.y).overlaidWith (juce::Colour (0xff555555).withAlpha (0.6f));
    EXPECT_TRUE (Near (shown.getPixelAt (corner.x, corner.y), expected))
        << shown.getPixelAt (corner.x, corner.y).toDisplayString (true) << " vs " << expected.toDisplayString (true);
    const auto centre = window->getBounds().getCentre();
    EXPECT_NE (shown.getPixelAt (centre.x, centre.y), before.getPixelAt (centre.x, centre.y)) << "the dialog is drawn";

    // Clicks on the dimmed panel go to the background, not to the panel.
    EXPECT_EQ (root->getComponentAt (corner), background);

    Type (juce::KeyPress ('n'));
    EXPECT_FALSE (Message().IsShowing());
    EXPECT_FALSE (root->IsDirty()) << "No: a blank preset without saving";
    // Reads the background after the question has closed, so this relies on it being detached from
    // the root rather than deleted.
    EXPECT_EQ (background->getParentComponent(), nullptr) << "the dimming goes with the question";
}

TEST_F (EditorDialogs, CancelByKeyKeepsTheChanges)
{
    KxPrefs::GetInstance()->bAskToSave = true;
    root->SetDirty (true, false);
    root->NewPreset (true);
    TestSupport::PumpMessages (100);
    ASSERT_TRUE (Message().IsShowing());

    Type (juce::KeyPress ('c'));
    EXPECT_FALSE (Message().IsShowing());
    // The changes surviving is also what makes the second NewPreset below ask again without
    // another SetDirty.
    EXPECT_TRUE (root->IsDirty());

    // The close box is Cancel too.
    root->NewPreset (true);
    TestSupport::PumpMessages (100);
    ASSERT_TRUE (Message().IsShowing());
    Type (juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_FALSE (Message().IsShowing());
    EXPECT_TRUE (root->IsDirty());
}

TEST_F (EditorDialogs, LoadFailureIsAWarningMessage)
{
    root->SetStartupError ("Broken", "Start-up failed");
    // The message may come up some time after the call, so this waits for it; a timeout shows up
    // in the assertion that follows.
    TestSupport::PumpMessagesUntil ([this] { return Message().IsShowing(); });

    ASSERT_TRUE (Message().IsShowing());
    EXPECT_EQ (Message().GetDialog()->GetTitle(), "Broken");
    EXPECT_EQ (ButtonTexts(), juce::StringArray ({ "OK" }));
    EXPECT_EQ (Message().GetIconBounds().getWidth(), SafeMsgDialog::iconSize);

    Type (juce::KeyPress ('o'));
    EXPECT_FALSE (Message().IsShowing());
}

TEST_F (EditorDialogs, ZipImportAsksForTheCollectionName)
{
    const auto folder = TestSupport::GetTestRoot().getChildFile ("zips");
    folder.createDirectory();
    const auto zip = folder.getChildFile ("Good.zip");
    {
        juce::ZipFile::Builder builder;
        // The memory block is a temporary, while the builder reads its entries only in
        // writeToStream, so the stream is told to keep its own copy. The builder owns the stream.
        for (auto* name : { "Pads/A.velmarpreset", "Pads/B.velmarpreset" })
            builder.addEntry (new juce::MemoryInputStream (juce::MemoryBlock ("preset", 6), true), 0, name, juce::Time (2024, 0, 1, 0, 0));
        // The enclosing block closes this stream, so the zip is completely on disk before it is
        // dropped on the root.
        juce::FileOutputStream out (zip);
        builder.writeToStream (out, nullptr);
    }

    root->filesDropped ({ zip.getFullPathName() }, 0, 0);
    TestSupport::PumpMessages (100);

    ASSERT_TRUE (Message().IsShowing());
    EXPECT_EQ (Message().GetDialog()->GetTitle(), "Import Preset Collection?");
    EXPECT_EQ (ButtonTexts(), juce::StringArray ({ "Import", "Cancel" }));
    ASSERT_NE (Message().GetTextEditor(), nullptr);
    EXPECT_EQ (Message().GetInputText(), "Good") << "named after the zip";
    EXPECT_TRUE (Message().GetTextEditor()->hasKeyboardFocus (false));

    // Button 1 is Cancel, as checked above. It is clicked because the text editor has the focus
    // and would take a typed letter as input. triggerClick is asynchronous, hence the pumping.
    Message().GetVisibleButtons()[1]->triggerClick();
    TestSupport::PumpMessages (50);
    EXPECT_FALSE (Message().IsShowing());
}

TEST_F (EditorDialogs, AnotherInstanceShuttingDownLeavesThisEditorDimmed)
{
    // A second plug-in instance in the same process comes and goes, as in a host.
    TestSupport::CreateProcessor().reset();
    // Asked without creating one, so a manager that went away with the other instance shows up as
    // null here.
    ASSERT_NE (SafeDialogManager::GetInstanceIfExists(), nullptr);
    EXPECT_TRUE (SafeDialogManager::GetInstance()->backgroundEnabled);

    KxPrefs::GetInstance()->bAskToSave = true;
    root->SetDirty (true, false);
    root->NewPreset (true);
    TestSupport::PumpMessages (100);
    ASSERT_TRUE (Message().IsShowing());
    auto* background = SafeDialogManager::GetInstance()->GetBackground (root);
    ASSERT_NE (background, nullptr);
    EXPECT_EQ (background->getParentComponent(), root);

    // Answers the question so that it is not still open when TearDown closes the editor.
    Type (juce::KeyPress ('c'));
}
