// The dialog manager: modal dimming and stacking per editor, and its broadcasts.
#include <gtest/gtest.h>

#include "DialogTestSupport.h"
#include "TestSupport.h"

using namespace DialogTest;

namespace
{
// Keeps the broadcast texts in order of arrival. JUCE's action broadcaster posts its messages
// rather than calling listeners directly, so a test has to pump the message loop before it reads
// the list.
struct MessageCounter : juce::ActionListener
{
    void actionListenerCallback (const juce::String& message) override { messages.add (message); }
    juce::StringArray messages;
};

/** Two editors (top-level frames), each with room for dialogs. */
class SafeDialogManagerTest : public ::testing::Test
{
protected:
    void SetUp() override { SafeDialogManager::GetInstance()->addActionListener (&counter); }

    // Runs before the fixture's members are destroyed, so the counter is unregistered while it
    // still exists.
    void TearDown() override
    {
        if (auto* manager = SafeDialogManager::GetInstanceIfExists())
            manager->removeActionListener (&counter);
    }

    juce::Component* Parent (SafeDialog& d) { return d.getParentComponent(); }

    // Members are destroyed in reverse order: the dialogs first, then the contents and editors,
    // and this one last. Closing or deleting a dialog therefore still finds its content, its frame
    // and the manager in place.
    ScopedManager reference;
    MessageCounter counter;
    std::unique_ptr<juce::Component> editorA = MakeBox (600, 400), editorB = MakeBox (500, 300);
    std::unique_ptr<juce::Component> c1 = MakeBox (100, 50), c2 = MakeBox (100, 50), c3 = MakeBox (100, 50),
                                     c4 = MakeBox (100, 50);
    // The first flag makes a dialog modal, so tools is the one non-modal dialog here. The other
    // two flags, for following the content's size and for a resizable border, stay off.
    SafeDialog tools { false, false, false }, first { true, false, false }, second { true, false, false },
        other { true, false, false };
};
}

TEST_F (SafeDialogManagerTest, EachEditorDimsAndStacksOnlyItsOwnDialogs)
{
    auto& manager = *SafeDialogManager::GetInstance();

    tools.Show (editorA.get(), c1.get(), "Tools", { 10, 10, 100, 79 }, "tools");
    EXPECT_EQ (Parent (tools), editorA.get());
    EXPECT_EQ (manager.GetBackground (editorA.get()), nullptr) << "no modal dialog yet";

    // The first modal dialog in an editor brings that editor's background into being. The
    // background covers the editor and becomes the dialog's parent, so the dialog is then a
    // grandchild of the editor.
    first.ShowCentred (editorA.get(), c2.get(), "First", "first");
    auto* backgroundA = manager.GetBackground (editorA.get());
    ASSERT_NE (backgroundA, nullptr);
    EXPECT_EQ (backgroundA->getParentComponent(), editorA.get());
    EXPECT_EQ (backgroundA->getBounds(), editorA->getLocalBounds());
    EXPECT_EQ (Parent (first), backgroundA);
    EXPECT_TRUE (first.isEnabled());
    EXPECT_FALSE (tools.isVisible()) << "non-modal dialogs hide behind a modal one";

    second.ShowCentred (editorA.get(), c3.get(), "Second", "second");
    EXPECT_EQ (Parent (second), backgroundA);
    EXPECT_TRUE (second.isEnabled());
    EXPECT_FALSE (first.isEnabled()) << "only the newest modal dialog takes input";
    // JUCE paints a child with a higher index in front, so second at 1 covers first at 0.
    EXPECT_EQ (backgroundA->getIndexOfChildComponent (&second), 1) << "the newest on top";

    // The other editor's modal dialog has a background of its own and leaves editor A alone.
    other.ShowCentred (editorB.get(), c4.get(), "Other", "other");
    auto* backgroundB = manager.GetBackground (editorB.get());
    ASSERT_NE (backgroundB, nullptr);
    EXPECT_NE (backgroundB, backgroundA);
    EXPECT_EQ (backgroundB->getParentComponent(), editorB.get());
    EXPECT_EQ (Parent (other), backgroundB);
    EXPECT_TRUE (other.isEnabled());
    EXPECT_EQ (backgroundA->getParentComponent(), editorA.get());
    EXPECT_EQ (Parent (first), backgroundA);
    EXPECT_EQ (Parent (second), backgroundA);
    EXPECT_TRUE (second.isEnabled());
    EXPECT_FALSE (first.isEnabled());
    // One list spans both editors, newest first: shown as first, second, other, it reads back as
    // other, second, first.
    EXPECT_EQ (manager.GetModalDialogs(), juce::Array<SafeDialog*> ({ &other, &second, &first }));

    // The newest dialog overall is other, yet closing second has to wake first, because who takes
    // input is decided per editor.
    second.Close();
    EXPECT_TRUE (first.isEnabled()) << "closing the newest re-enables the one below";
    EXPECT_EQ (backgroundA->getParentComponent(), editorA.get());
    EXPECT_FALSE (tools.isVisible());

    // The background is taken out of the editor but not deleted, which is why backgroundA can
    // still be asked for its parent. The dialog that was hidden returns as the editor's last
    // child, in front of its siblings.
    first.Close();
    EXPECT_EQ (backgroundA->getParentComponent(), nullptr) << "the last modal dialog takes the dimming away";
    EXPECT_TRUE (tools.isVisible());
    EXPECT_EQ (editorA->getChildComponent (editorA->getNumChildComponents() - 1), &tools);
    EXPECT_EQ (backgroundB->getParentComponent(), editorB.get()) << "editor B stays dimmed";
    EXPECT_EQ (Parent (other), backgroundB);

    other.Close();
    EXPECT_EQ (backgroundB->getParentComponent(), nullptr);
    tools.Close();

    // Three modal dialogs give three openings and three closings; tools adds nothing, being
    // non-modal. One text is written with underscores and the other with spaces, and both have to
    // match to the letter.
    TestSupport::PumpMessages (30);
    EXPECT_EQ (counter.messages.joinIntoString (","),
               "Showing_Modal_Dialog,Showing_Modal_Dialog,Showing_Modal_Dialog,"
               "Closing Modal Dialog,Closing Modal Dialog,Closing Modal Dialog");
}

TEST_F (SafeDialogManagerTest, ClickingAnOpenModalDialogOnlyTellsTheListenersAgain)
{
    auto& manager = *SafeDialogManager::GetInstance();
    first.ShowCentred (editorA.get(), c1.get(), "First", "first");
    second.ShowCentred (editorA.get(), c2.get(), "Second", "second");
    // Delivers the two opening messages before the list is cleared. Left in the queue, they would
    // arrive during the later pump and be counted as the click's.
    TestSupport::PumpMessages (30);
    counter.messages.clear();

    // Adding a dialog that is already listed stands for a click on it. The list changes from {
    // second, first } to { first, second }, while first stays disabled under second.
    manager.AddDialog (&first);
    EXPECT_FALSE (first.isEnabled()) << "no restacking on a click";
    EXPECT_EQ (manager.GetModalDialogs().getFirst(), &first);
    TestSupport::PumpMessages (30);
    EXPECT_EQ (counter.messages, juce::StringArray ({ "Showing_Modal_Dialog" }));

    // Without an argument the call is not limited to one editor. The child count of zero shows
    // that the background left along with the dialogs.
    manager.CloseAllModalDialogs();
    EXPECT_TRUE (manager.GetModalDialogs().isEmpty());
    EXPECT_FALSE (first.IsOpen());
    EXPECT_FALSE (second.IsOpen());
    EXPECT_EQ (editorA->getNumChildComponents(), 0);
}

TEST_F (SafeDialogManagerTest, ClosingOneEditorsModalDialogsLeavesTheOthers)
{
    auto& manager = *SafeDialogManager::GetInstance();
    first.ShowCentred (editorA.get(), c1.get(), "First", "first");
    other.ShowCentred (editorB.get(), c2.get(), "Other", "other");

    manager.CloseAllModalDialogs (editorA.get());
    EXPECT_FALSE (first.IsOpen());
    EXPECT_TRUE (other.IsOpen());
    EXPECT_EQ (manager.GetModalDialogs(), juce::Array<SafeDialog*> ({ &other }));
    other.Close();
}

TEST_F (SafeDialogManagerTest, WithoutTheBackgroundDialogsAreOnlyListed)
{
    auto& manager = *SafeDialogManager::GetInstance();
    // The switch sits on the shared manager, not on one editor, so the test turns it on again at
    // its end. The checks in between are expectations, not assertions, so a failing one does not
    // skip that step.
    manager.backgroundEnabled = false;
    tools.Show (editorA.get(), c1.get(), "Tools", { 10, 10, 100, 79 }, "tools");
    first.ShowCentred (editorA.get(), c2.get(), "First", "first");

    EXPECT_EQ (manager.GetBackground (editorA.get()), nullptr);
    EXPECT_EQ (Parent (first), editorA.get());
    EXPECT_TRUE (tools.isVisible());
    EXPECT_EQ (manager.GetModalDialogs().size(), 1);

    first.Close();
    tools.Close();
    TestSupport::PumpMessages (30);
    EXPECT_EQ (counter.messages, juce::StringArray ({ "Showing_Modal_Dialog", "Closing Modal Dialog" }));
    manager.backgroundEnabled = true;
}

TEST_F (SafeDialogManagerTest, BackgroundSizeAndAlpha)
{
    auto& manager = *SafeDialogManager::GetInstance();
    first.ShowCentred (editorA.get(), c1.get(), "First", "first");
    auto* background = manager.GetBackground (editorA.get());
    ASSERT_NE (background, nullptr);
    EXPECT_FLOAT_EQ (background->GetDimAlpha(), 0.6f);

    manager.SetBackgroundSize (editorA.get(), 800, 700);
    EXPECT_EQ (background->getBounds(), juce::Rectangle<int> (0, 0, 800, 700));
    // Editor B has no background here, so the call has nothing to size and must not fall back on
    // editor A's.
    manager.SetBackgroundSize (editorB.get(), 10, 10);
    EXPECT_EQ (background->getBounds(), juce::Rectangle<int> (0, 0, 800, 700)) << "another editor's size";

    // The alpha takes no editor and reaches a background that is already on show. It is set back
    // to 0.6 because the manager can outlive this test if something else holds a reference.
    manager.SetBackgroundAlpha (0.3f);
    EXPECT_FLOAT_EQ (background->GetDimAlpha(), 0.3f);
    manager.SetBackgroundAlpha (0.6f);
    first.Close();
}

TEST (SafeDialogManagerLifetime, TheLastReferenceDeletesTheInstance)
{
    // With a reference held elsewhere, the second Release below would not bring the count to zero
    // and the last check would fail for an unrelated reason.
    if (SafeDialogManager::GetUseCount() != 0)
        GTEST_SKIP() << "an editor root of another test still holds the manager";

    // The count runs 0, 1, 2, then back to 1 and 0. The first Release has to leave the same
    // instance standing and the second deletes it; the saved pointer is compared as an address and
    // not followed.
    SafeDialogManager::AddRef();
    SafeDialogManager::AddRef();
    auto* instance = SafeDialogManager::GetInstanceIfExists();
    ASSERT_NE (instance, nullptr);

    SafeDialogManager::Release();
    EXPECT_EQ (SafeDialogManager::GetInstanceIfExists(), instance);
    SafeDialogManager::Release();
    EXPECT_EQ (SafeDialogManager::GetInstanceIfExists(), nullptr);
}
