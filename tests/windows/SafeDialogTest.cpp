// The in-editor dialog window: placement, keeping inside its frame, hit zones, resizing and closing.
#include <gtest/gtest.h>

#include "DialogTestSupport.h"

using namespace DialogTest;

namespace
{
/** Records what a dialog asks of its creator, with limits and answers the test sets. */
struct RecordingListener : SafeDialogListener
{
    juce::Rectangle<int> GetSafeDialogMaximumBounds() override { return maximum; }
    juce::Rectangle<int> GetSafeDialogMinimumBounds() override { return minimum; }
    bool CanResizeSafeDialogVertically() override { return vertical; }
    bool CanResizeSafeDialogHorizontally() override { return horizontal; }
    void SafeDialogBoundsChanged (const juce::Rectangle<int>& area) override { areas.add (area); }
    // Notes the request even when it is about to be refused, so a test can count how often the
    // dialog asked. Returning false keeps the dialog open.
    bool SafeDialogClosing (const juce::String& id) override
    {
        closingAsked.add (id);
        return allowClose;
    }

    // These defaults leave resizing practically free: an empty minimum and a maximum of 32767 each
    // way. A test that is about limits sets its own.
    juce::Rectangle<int> minimum, maximum { 0, 0, 32767, 32767 };
    bool vertical = true, horizontal = true, allowClose = true;
    juce::Array<juce::Rectangle<int>> areas;
    juce::StringArray closingAsked;
};

struct PlacementCase
{
    const char* name;
    bool modal, resizable, centred;
    // The size in here does not decide the outcome: a request for 200 x 129 around 200 x 100
    // content ends as 202 x 131, worked out from the content.
    juce::Rectangle<int> requested;   // Show's bounds (position used when not centred)
    int contentW, contentH;
    juce::Rectangle<int> expected;
};
}

class SafeDialogPlacement : public ::testing::TestWithParam<PlacementCase> {};

// Centring takes the 29 px title bar off the frame's height first. For 200 x 100 content, x = (600
// - 202) / 2 = 199 and y = (400 - 29 - 131) / 2 = 120. Content 500 px tall would give y = (400 -
// 29 - 531) / 2 = -80, which is held at 0 so that the title bar stays in the frame.
TEST_P (SafeDialogPlacement, StaysInsideItsFrame)
{
    const auto& c = GetParam();
    ScopedManager manager;
    auto frame = MakeBox (600, 400);
    auto content = MakeBox (c.contentW, c.contentH);
    SafeDialog dialog (c.modal, false, c.resizable);

    if (c.centred)
        dialog.ShowCentred (frame.get(), content.get(), "Title", "id");
    else
        dialog.Show (frame.get(), content.get(), "Title", c.requested, "id");

    // A requested position is pulled back until a strip stays inside. On the right, 590 becomes
    // 600 - 40 = 560, or 554 with the 6 px border; on the left, -500 becomes 40 - 202 = -162; at
    // the bottom, 390 becomes 400 - 40 = 360. A drag may go lower than that, down to 371.
    EXPECT_EQ (dialog.getBounds(), c.expected);
    // The content starts below the 29 px title bar plus the 1 px inset, hence 30, and 1 px from
    // the left, or 1 + 6 = 7 with the border.
    EXPECT_EQ (content->getPosition(), juce::Point<int> (c.resizable ? 7 : 1, 30));
    EXPECT_TRUE (dialog.IsOpen());
}

// 600 x 400 frame. A dialog is its content plus the 29 px title bar and a 1 px inset all round
// (plus a 6 px border on the left, right and bottom when resizable).
INSTANTIATE_TEST_SUITE_P (Table, SafeDialogPlacement, ::testing::Values (
    PlacementCase { "centred", true, false, true, {}, 200, 100, { 199, 120, 202, 131 } },
    PlacementCase { "centredTallerThanFrame", true, false, true, {}, 100, 500, { 249, 0, 102, 531 } },
    PlacementCase { "centredResizable", true, true, true, {}, 200, 100, { 193, 117, 214, 137 } },
    PlacementCase { "asked", false, false, false, { 50, 60, 200, 129 }, 200, 100, { 50, 60, 202, 131 } },
    PlacementCase { "pastTheRightEdge", false, false, false, { 590, 10, 200, 129 }, 200, 100, { 560, 10, 202, 131 } },
    PlacementCase { "pastTheRightEdgeResizable", false, true, false, { 590, 10, 200, 129 }, 200, 100, { 554, 10, 214, 137 } },
    PlacementCase { "farLeft", false, false, false, { -500, 10, 200, 129 }, 200, 100, { -162, 10, 202, 131 } },
    PlacementCase { "belowTheBottom", false, false, false, { 10, 390, 200, 129 }, 200, 100, { 10, 360, 202, 131 } },
    PlacementCase { "aboveTheTop", false, false, false, { 10, -50, 200, 129 }, 200, 100, { 10, 0, 202, 131 } }),
    [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
struct DragCase
{
    const char* name;
    int dx, dy;
    juce::Point<int> expected;
};

class SafeDialogDrag : public ::testing::TestWithParam<DragCase> {};

TEST_P (SafeDialogDrag, ByTheTitleBarKeepsTheTitleBarReachable)
{
    const auto& c = GetParam();
    ScopedManager manager;
    auto frame = MakeBox (600, 400);
    auto content = MakeBox (200, 100);
    SafeDialog dialog (false, false, false);
    dialog.Show (frame.get(), content.get(), "Title", { 100, 100, 200, 129 }, "id");

    // The press at (20, 10) falls in the title bar, so the drag moves the dialog. The position is
    // the start plus the distance, then limited: 100 + 460 = 560 and 100 + 271 = 371 just fit,
    // while 100 - 1000 = -900 is held at -162.
    Drag (dialog, { 20, 10 }, c.dx, c.dy);

    EXPECT_EQ (dialog.getPosition(), c.expected);
    EXPECT_EQ (dialog.getWidth(), 202) << "a move never resizes";
}

// Dialog 202 wide at (100, 100): x stays within [40 - 202, 600 - 40], y within [0, 400 - 29].
INSTANTIATE_TEST_SUITE_P (Table, SafeDialogDrag, ::testing::Values (
    DragCase { "inside", 30, -20, { 130, 80 } },
    DragCase { "farLeft", -1000, 0, { -162, 100 } },
    DragCase { "farRight", 1000, 0, { 560, 100 } },
    DragCase { "aboveTheTop", 0, -500, { 100, 0 } },
    DragCase { "belowTheBottom", 0, 1000, { 100, 371 } },
    DragCase { "exactlyAtTheLimits", 460, 271, { 560, 371 } }),
    [] (const auto& info) { return std::string (info.param.name); });

// The manager disables a modal dialog that is covered by a newer one, and a dialog in that state
// has to hold its place when its title bar is dragged.
TEST (SafeDialog, ADisabledDialogIsNotDragged)
{
    ScopedManager manager;
    auto frame = MakeBox (600, 400);
    auto content = MakeBox (200, 100);
    SafeDialog dialog (false, false, false);
    dialog.Show (frame.get(), content.get(), "Title", { 100, 100, 200, 129 }, "id");
    dialog.setEnabled (false);

    Drag (dialog, { 20, 10 }, 50, 50);
    EXPECT_EQ (dialog.getPosition(), juce::Point<int> (100, 100));
}

//==============================================================================
struct ZoneCase
{
    // The last two flags are the listener's permissions, the first is the dialog's own; a border
    // zone needs both sides to agree.
    bool resizable, horizontal, vertical;
    int x, y, zone;
};

// The title bar wins down to y = 29, even over the left border and for points above the dialog.
// Below it, x from 0 to 6 is the left zone, x from 194 the right and y from 144 the bottom. Right
// and bottom together make the corner, which shrinks to the direction the listener still allows:
// (199, 149) becomes the right zone without vertical resizing and the bottom zone without
// horizontal resizing.
TEST (SafeDialog, HitZonesFollowTheBorderAndTheListener)
{
    // Dialog 200 x 150 with a 6 px border.
    const ZoneCase cases[] = {
        { true, true, true, 5, 29, SafeDialog::zoneMove },
        { true, true, true, 100, -3, SafeDialog::zoneMove },
        { true, true, true, 100, 30, SafeDialog::zoneNone },
        { true, true, true, 100, 100, SafeDialog::zoneNone },
        { true, true, true, 199, 149, SafeDialog::zoneCorner },
        { true, true, true, 194, 144, SafeDialog::zoneCorner },
        { true, true, true, 193, 100, SafeDialog::zoneNone },
        { true, true, true, 194, 100, SafeDialog::zoneRight },
        { true, true, true, 6, 100, SafeDialog::zoneLeft },
        { true, true, true, 0, 100, SafeDialog::zoneLeft },
        { true, true, true, 7, 100, SafeDialog::zoneNone },
        { true, true, true, 100, 144, SafeDialog::zoneBottom },
        { true, true, false, 199, 149, SafeDialog::zoneRight },
        { true, true, false, 100, 149, SafeDialog::zoneNone },
        { true, false, true, 199, 149, SafeDialog::zoneBottom },
        { true, false, true, 3, 100, SafeDialog::zoneNone },
        { false, true, true, 199, 149, SafeDialog::zoneNone },
        { false, true, true, 3, 100, SafeDialog::zoneNone },
        { false, true, true, 3, 29, SafeDialog::zoneMove },
    };

    for (const auto& c : cases)
    {
        // Built anew for each row and declared before the dialog, so the listener outlives the
        // dialog that points to it. The dialog is never shown: its size, its resizable flag and
        // the listener are enough to find a zone.
        RecordingListener listener;
        listener.horizontal = c.horizontal;
        listener.vertical = c.vertical;
        SafeDialog dialog (false, false, c.resizable);
        dialog.listener = &listener;
        dialog.setSize (200, 150);

        EXPECT_EQ (dialog.GetHitZone ({ c.x, c.y }), c.zone)
            << "resizable " << c.resizable << " h " << c.horizontal << " v " << c.vertical << " at " << c.x << "," << c.y;
    }
}

//==============================================================================
struct ResizeCase
{
    const char* name;
    // Given in the dialog's own coordinates, and it picks the edge: in a 214 x 137 dialog, x = 2
    // is the left border, x = 210 the right, y = 133 the bottom, and (212, 134) the corner.
    juce::Point<int> down;
    int dx, dy;
    juce::Rectangle<int> contentArea;   // what the listener is told (frame coordinates)
};

class SafeDialogResize : public ::testing::TestWithParam<ResizeCase> {};

TEST_P (SafeDialogResize, KeepsWithinTheListenersLimits)
{
    const auto& c = GetParam();
    ScopedManager manager;
    auto frame = MakeBox (1000, 800);
    auto content = MakeBox (200, 100);
    RecordingListener listener;
    // The limits apply to the content, not to the dialog around it, so the widest dialog here is
    // 300 + 14 = 314.
    listener.minimum = { 0, 0, 150, 80 };
    listener.maximum = { 0, 0, 300, 200 };
    SafeDialog dialog (false, false, true);
    dialog.listener = &listener;
    // Dialog (100, 50, 214, 137): content area (107, 80, 200, 100).
    dialog.Show (frame.get(), content.get(), "Keys", { 100, 50, 200, 129 }, "id");
    ASSERT_EQ (dialog.getBounds(), juce::Rectangle<int> (100, 50, 214, 137));

    Drag (dialog, c.down, c.dx, c.dy);

    // Showing the dialog reports no bounds, and the whole drag reports them once.
    ASSERT_EQ (listener.areas.size(), 1);
    EXPECT_EQ (listener.areas[0], c.contentArea);
    const auto& a = c.contentArea;
    // Goes back from the content to the dialog: 7 px on each side, 30 above and 7 below. Content
    // (137, 80, 170, 100) gives the dialog (130, 50, 184, 137).
    EXPECT_EQ (dialog.getBounds(), juce::Rectangle<int> (a.getX() - 7, a.getY() - 30, a.getWidth() + 14, a.getHeight() + 37));
}

// On the left edge the right side stays put at 107 + 200 = 307. Dragging 100 px inwards would
// leave a width of 100, so it is held at 150 and x becomes 307 - 150 = 157; dragging 300 px
// outwards stops at a width of 300 and x = 7. An edge ignores movement along itself, and only the
// corner uses both distances.
INSTANTIATE_TEST_SUITE_P (Table, SafeDialogResize, ::testing::Values (
    ResizeCase { "leftEdgeNarrower", { 2, 80 }, 30, 40, { 137, 80, 170, 100 } },
    ResizeCase { "leftEdgeBelowMinimum", { 2, 80 }, 100, 0, { 157, 80, 150, 100 } },
    ResizeCase { "leftEdgeAboveMaximum", { 2, 80 }, -300, 0, { 7, 80, 300, 100 } },
    ResizeCase { "rightEdgeIgnoresDy", { 210, 80 }, 40, 60, { 107, 80, 240, 100 } },
    ResizeCase { "rightEdgeAboveMaximum", { 210, 80 }, 400, 0, { 107, 80, 300, 100 } },
    ResizeCase { "bottomIgnoresDx", { 100, 133 }, 40, 50, { 107, 80, 200, 150 } },
    ResizeCase { "bottomBelowMinimum", { 100, 133 }, 0, -90, { 107, 80, 200, 80 } },
    ResizeCase { "corner", { 212, 134 }, 500, 500, { 107, 80, 300, 200 } }),
    [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
TEST (SafeDialog, CloseBoxAndEscapeAskTheListenerFirst)
{
    ScopedManager manager;
    auto frame = MakeBox (600, 400);
    auto content = MakeBox (200, 100);
    RecordingListener listener;
    listener.allowClose = false;
    SafeDialog dialog (true, false, false);
    dialog.listener = &listener;
    dialog.ShowCentred (frame.get(), content.get(), "Title", "keepMe");

    // A triggered click is posted, so the loop has to run before the listener can have been asked.
    dialog.GetCloseButton()->triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    // The key counts as handled even though the listener refuses, so Escape does not travel on to
    // the components behind the dialog.
    EXPECT_TRUE (dialog.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_EQ (listener.closingAsked, juce::StringArray ({ "keepMe", "keepMe" }));
    EXPECT_TRUE (dialog.IsOpen());

    listener.allowClose = true;
    dialog.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_FALSE (dialog.IsOpen());
    EXPECT_EQ (dialog.getParentComponent(), nullptr);
    EXPECT_EQ (content->getParentComponent(), nullptr) << "the content is detached, not deleted";
    EXPECT_TRUE (SafeDialogManager::GetInstance()->GetModalDialogs().isEmpty());
}

TEST (SafeDialog, CentredModalDialogsFollowTheFrameAndNonModalOnesStay)
{
    ScopedManager manager;
    auto frame = MakeBox (600, 400);
    auto content = MakeBox (200, 100);
    auto otherContent = MakeBox (200, 100);
    SafeDialog modal (true, false, false), nonModal (false, false, false);
    // Both dialogs start centred at the same place, so a difference after the resize comes from
    // one being modal and the other not.
    nonModal.ShowCentred (frame.get(), otherContent.get(), "Tools", "tools");
    modal.ShowCentred (frame.get(), content.get(), "Ask", "ask");
    ASSERT_EQ (nonModal.getPosition(), juce::Point<int> (199, 120));

    frame->setSize (900, 700);

    // Centred again by the same rule: (900 - 202) / 2 = 349 and (700 - 29 - 131) / 2 = 270.
    EXPECT_EQ (modal.getPosition(), juce::Point<int> (349, 270));
    EXPECT_EQ (nonModal.getPosition(), juce::Point<int> (199, 120));

    // Smaller than the dialog: kept 40 px inside.
    frame->setSize (100, 60);
    // The rule would give x = (100 - 202) / 2 = -51 and y = (60 - 29 - 131) / 2 = -50; both end at
    // 0, which keeps the top-left corner in view.
    EXPECT_EQ (modal.getPosition(), juce::Point<int> (0, 0));
    nonModal.Close();
    modal.Close();
}

TEST (SafeDialog, ADialogFollowingItsContentTakesItsSize)
{
    ScopedManager manager;
    auto frame = MakeBox (600, 400);
    auto content = MakeBox (200, 100);
    // The second flag ties the dialog to its content's size, the third adds the resizable border.
    SafeDialog dialog (false, true, true);
    dialog.Show (frame.get(), content.get(), "Keys", { 10, 10, 50, 50 }, "keys");
    EXPECT_EQ (dialog.getBounds(), juce::Rectangle<int> (10, 10, 214, 137));

    content->setSize (300, 150);
    // The dialog grows by the content's change, 300 + 14 and 150 + 37, and its top-left corner
    // stays where it was.
    EXPECT_EQ (dialog.getBounds(), juce::Rectangle<int> (10, 10, 314, 187));
    // The close box keeps to the right end of the title bar, inside the border and the inset, so
    // it has to be laid out again after the dialog grows.
    EXPECT_EQ (dialog.GetCloseButton()->getBounds(), juce::Rectangle<int> (314 - 6 - 29 - 1, 0, 29, 29));

    dialog.Close();
    content->setSize (100, 100);
    EXPECT_EQ (dialog.getWidth(), 314) << "a closed dialog no longer follows";
}

// The dialog does not own its content: deletion has to unlist the dialog and detach the content,
// which the test still holds.
TEST (SafeDialog, DeletingAnOpenDialogClosesItAndLeavesTheContent)
{
    ScopedManager manager;
    auto frame = MakeBox (600, 400);
    auto content = MakeBox (200, 100);
    auto dialog = std::make_unique<SafeDialog> (true, false, false);
    dialog->ShowCentred (frame.get(), content.get(), "Title", "id");
    ASSERT_EQ (SafeDialogManager::GetInstance()->GetModalDialogs().size(), 1);

    dialog.reset();
    EXPECT_TRUE (SafeDialogManager::GetInstance()->GetModalDialogs().isEmpty());
    EXPECT_EQ (content->getParentComponent(), nullptr);
    // The manager still returns a background for this frame after its last modal dialog is gone;
    // it just has no parent.
    EXPECT_EQ (SafeDialogManager::GetInstance()->GetBackground (frame.get())->getParentComponent(), nullptr);
}

TEST (SafeDialog, ContentGoingFirstLeavesNothingListed)
{
    ScopedManager manager;
    auto frame = MakeBox (600, 400);
    auto content = MakeBox (200, 100);
    auto dialog = std::make_unique<SafeDialog> (true, false, false);
    dialog->ShowCentred (frame.get(), content.get(), "Title", "id");

    // The content dies while it is on show. The dialog has to notice and close by itself, or it
    // would keep a pointer to a deleted component until its own deletion.
    content.reset();
    EXPECT_FALSE (dialog->IsOpen());
    dialog.reset();
    EXPECT_TRUE (SafeDialogManager::GetInstance()->GetModalDialogs().isEmpty());
    EXPECT_EQ (frame->getNumChildComponents(), 0) << "the background went with the last modal dialog";
}
