/*
 * Drives the notice strip without waiting on real time: the tests feed it client messages through
 * its listener callback and fire its two timers by calling the timer callback themselves. They
 * then read back text, dot count, visibility and which timers run. A busy notice animates dots,
 * while a hide timer ends a notice and makes the window ready for the next one. The last two tests
 * check the composed download line and the painted pixels. The window is built after the fixture's
 * client starts and is destroyed before the fixture is torn down.
 */
#include <gtest/gtest.h>

#include "online/StoreClientFixture.h"
#include "windows/WebStatusNoticeWindow.h"

namespace
{
using StoreClientTest::StoreClientFixture;

class WebStatusNoticeWindowTest : public StoreClientFixture
{
protected:
    // The order matters in both directions: the window is created last here and reset first in
    // TearDown, so it does not outlive what the base fixture set up.
    void SetUp() override
    {
        StoreClientFixture::SetUp();
        StartClient();
        window = std::make_unique<WebStatusNoticeWindow>();
        window->setBounds (0, 0, 400, 16);
    }

    void TearDown() override
    {
        window.reset();
        StoreClientFixture::TearDown();
    }

    bool Busy() const { return window->isTimerRunning (WebStatusNoticeWindow::dotsTimer); }
    // Gives the hide timer's interval in milliseconds, or 0 when that timer is stopped, so one
    // number tells both whether and when the notice will go.
    int HideAfter() const
    {
        return window->isTimerRunning (WebStatusNoticeWindow::hideTimer) ? window->getTimerInterval (WebStatusNoticeWindow::hideTimer) : 0;
    }
    // Acts as if the hide time had run out, so a 6000 ms notice ends at once.
    void Hide() { window->timerCallback (WebStatusNoticeWindow::hideTimer); }

    std::unique_ptr<WebStatusNoticeWindow> window;
};
}

TEST_F (WebStatusNoticeWindowTest, EachMessageGivesItsNoticeAndMode)
{
    // A hideAfter of 0 means that no hide timer may be running after the message. Busy and
    // hideAfter are checked separately because "saved_preset" expects both at once.
    struct Case { const char* message; const char* text; bool busy; int hideAfter; };
    // Each case starts from "Before" shown and idle: unchanged texts keep it.
    const Case cases[] = {
        { "refreshing_from_server",      "Syncing With Server..",            true,  0 },
        { "got_user_info",               "Before",                           false, 6000 },
        { "user_getProducts_success",    "Getting Your Stuff",               true,  0 },
        { "user_getProducts",            "Getting Your Stuff",               true,  0 },
        { "full_user_catalog_received",  "Retrieved Your Stuff",             false, 6000 },
        { "catalog_getInfo_success",     "Before",                           true,  0 },
        { "full_catalog_received",       "Before",                           true,  0 },
        { "catalog_getInfo",             "Before",                           true,  0 },
        { "user_getProducts_fail",       "Failed To Sync With The Server..", false, 6000 },
        { "catalog_getInfo_fail",        "Failed To Sync With The Server..", false, 6000 },
        { "plugin_downloaded",           "Before",                           true,  0 },
        { "userStoreView_getInfo",       "Before",                           true,  0 },
        { "user_getStoreView_success",   "Before",                           true,  0 },
        { "full_user_view_received",     "Before",                           true,  0 },
        { "downloading_image",           "Downloading Images",               true,  0 },
        { "downloading_sound",           "Downloading Sound",                true,  0 },
        { "downloading_item",            "Before",                           true,  0 },    // no active slot
        { "downloaded_file_7093",        "Finished Downloading",             false, 6000 },
        { "download_failed_file_7093",   "Before",                           false, 6000 },  // not a finished file
        { "done",                        "Before",                           false, 6000 },
        { "saved_preset",                "Saved",                            true,  6000 },  // busy, then finish
        { "something_else",              "Before",                           false, 6000 },
    };

    for (const auto& c : cases)
    {
        // The first call clears what the previous case left behind, including its last message.
        // The second is needed because text set through ShowMessage blocks client messages until
        // it hides; without it the case's message would be dropped and the text would stay
        // "Before".
        Hide();
        window->ShowMessage ("Before", 1);
        Hide();
        // The text stays after hiding; a message makes the window show its own again.
        window->setVisible (c.busy || juce::String (c.message) == "saved_preset");
        window->actionListenerCallback (c.message);
        EXPECT_EQ (window->GetText(), juce::String (c.text)) << c.message;
        EXPECT_EQ (Busy(), c.busy) << c.message;
        EXPECT_EQ (HideAfter(), c.hideAfter) << c.message;
        EXPECT_EQ (window->GetDotCount(), 0) << c.message;
    }
}

// A repeat is told from a fresh message by the dot count: acting on a message starts the dots at
// zero, while an ignored repeat leaves them running.
TEST_F (WebStatusNoticeWindowTest, SameMessageTwiceActsOnceUntilTheWindowHides)
{
    window->actionListenerCallback ("refreshing_from_server");
    EXPECT_TRUE (window->isVisible());
    window->timerCallback (WebStatusNoticeWindow::dotsTimer);
    window->timerCallback (WebStatusNoticeWindow::dotsTimer);
    EXPECT_EQ (window->GetDotCount(), 2);

    // A different message in between makes the next "refreshing_from_server" count as new, so the
    // dots restart from the 2 reached above.
    window->actionListenerCallback ("full_user_catalog_received");
    window->actionListenerCallback ("refreshing_from_server");
    EXPECT_EQ (window->GetText(), "Syncing With Server..");
    window->actionListenerCallback ("refreshing_from_server");
    EXPECT_TRUE (Busy());

    // One tick takes the dots from 0 to 1. Had the repeat been acted on, the count below would be
    // 0 again.
    window->timerCallback (WebStatusNoticeWindow::dotsTimer);
    window->actionListenerCallback ("refreshing_from_server");
    EXPECT_EQ (window->GetDotCount(), 1) << "ignored: the dots run on";

    Hide();
    EXPECT_FALSE (window->isVisible());
    EXPECT_FALSE (Busy());
    window->actionListenerCallback ("refreshing_from_server");
    EXPECT_TRUE (window->isVisible()) << "after hiding the same message acts again";
    EXPECT_TRUE (Busy());
}

TEST_F (WebStatusNoticeWindowTest, DotsRunFromZeroToSevenAndWrap)
{
    window->actionListenerCallback ("downloading_image");

    // Nine ticks pass the wrap once: 1 to 7, then 0, then 1. The single dot left over is the one
    // in the drawn text below.
    for (int i = 1; i <= 9; ++i)
    {
        window->timerCallback (WebStatusNoticeWindow::dotsTimer);
        EXPECT_EQ (window->GetDotCount(), i % 8);
    }

    EXPECT_EQ (window->GetDrawnText(), "Downloading Images.") << "no percent without a followed product";
}

TEST_F (WebStatusNoticeWindowTest, AShownMessageGoesBeforeTheClientsUntilItHides)
{
    window->ShowMessage ("A new update of Velmar has been installed.", 10000);
    EXPECT_TRUE (window->isVisible());
    EXPECT_EQ (HideAfter(), 10000);

    // The shown message has to keep its text, its idle state and its full 10000 ms, so a client
    // message may neither restart nor shorten the timer.
    window->actionListenerCallback ("refreshing_from_server");
    EXPECT_EQ (window->GetText(), "A new update of Velmar has been installed.");
    EXPECT_FALSE (Busy());
    EXPECT_EQ (HideAfter(), 10000) << "dropped, not remembered";

    Hide();
    EXPECT_FALSE (window->IsMessageShown());
    window->actionListenerCallback ("refreshing_from_server");
    EXPECT_EQ (window->GetText(), "Syncing With Server..");
}

TEST_F (WebStatusNoticeWindowTest, DownloadLineCountsAndShowsThePercent)
{
    // The index counts from zero and is printed from one, so 0 of 2 reads "1 / 2".
    EXPECT_EQ (WebStatusNoticeWindow::MakeDownloadLine ("Velmar Engine", 0, 2), "Downloading [ 1 / 2 ] Velmar Engine");
    EXPECT_EQ (WebStatusNoticeWindow::ComposeLine ("Downloading [ 1 / 2 ] Velmar Engine", "7093", 42, 3),
               "Downloading [ 1 / 2 ] Velmar Engine [42%] ...");
    // An empty product id drops the percent even though 42 is passed in, and zero dots leave no
    // trailing space.
    EXPECT_EQ (WebStatusNoticeWindow::ComposeLine ("Downloading [ 1 / 2 ] Velmar Engine", "", 42, 0),
               "Downloading [ 1 / 2 ] Velmar Engine");
    // A line that is not a download gets no percent despite the id, and its dots follow the text
    // without a space.
    EXPECT_EQ (WebStatusNoticeWindow::ComposeLine ("Saved", "7093", 42, 7), "Saved.......");
}

TEST_F (WebStatusNoticeWindowTest, PaintsTheStripAtAnyWidth)
{
    window->actionListenerCallback ("downloading_image");

    // Width 3 leaves no room for the text, yet the strip must still be painted up to its edge.
    for (int width : { 400, 3 })
    {
        window->setSize (width, 16);
        // The image starts cleared to black, so the colour expected in the last column can only
        // come from paint reaching it.
        juce::Image image (juce::Image::RGB, width, 16, true);
        juce::Graphics g (image);
        window->paint (g);
        EXPECT_EQ (image.getPixelAt (width - 1, 0).getARGB(), 0xff141414u) << width;
    }
}
