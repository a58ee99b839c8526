// A server notification shown in the editor against the local store server: the picture
// fetched first, the window's size, the read request, the link, a picture that fails and one
// that cannot even be asked for.
#include <gtest/gtest.h>

#include "StoreEditorFixture.h"
#include "gui/TestImages.h"
#include "online/NotificationDialog.h"

namespace
{
// Encodes a picture of one opaque colour, so a test picks nothing but its size. The block returned
// is a copy of what the stream holds and outlives it.
juce::MemoryBlock Png (int width, int height)
{
    juce::Image image (juce::Image::RGB, width, height, true);
    image.clear (image.getBounds(), juce::Colours::orange);
    juce::MemoryOutputStream out;
    juce::PNGImageFormat().writeImageToStream (image, out);
    return out.getMemoryBlock();
}

// Puts notifications straight into the client, so most tests reach the dialog without serving a
// list; only the pictures and read requests then go through the server.
class NotificationDialogTest : public StoreClientTest::StoreEditorTest
{
protected:
    static Notification Make (const juce::String& id, const juce::String& imageId, const juce::String& description = {},
                              const juce::String& link = "https://example.com/")
    {
        Notification n;
        n.id = id;
        n.title = "News " + id;
        n.description = description;
        n.image_id = imageId;
        n.link = link;
        return n;
    }

    // The list must go in first: the second call takes no argument and has to find the
    // notifications in the client.
    void Offer (const juce::Array<Notification>& list)
    {
        KxInternet::GetInstance()->SetNotifications (list);
        root->ShowServerNotification();
    }

    void Offer (const juce::String& id, const juce::String& imageId, const juce::String& description, const juce::String& link)
    {
        Offer (juce::Array<Notification> { Make (id, imageId, description, link) });
    }

    // Tells whether the read request was made, not how often: two requests for n1 still give 1. A
    // test waiting for 1 therefore does not prove there was a single request, while a sum of 0
    // over several ids does prove there was none.
    int ReadRequests (const juce::String& id) const
    {
        return server.GetPaths().indexOf ("/api/notifications/" + id + "/read") >= 0 ? 1 : 0;
    }

    // The tests call mouseUp themselves, so no real pointer is involved. The position is always 0,
    // 0, which leaves the component given here as the one thing that tells a click on the picture
    // from a click elsewhere.
    juce::MouseEvent ClickOn (juce::Component& c)
    {
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c,
                                 &c, juce::Time::getCurrentTime(), {}, juce::Time::getCurrentTime(), 1, false);
    }

};
}

TEST_F (NotificationDialogTest, PictureIsFetchedThenTheDialogOpensAndTheNotificationIsRead)
{
    // Scripted before the offer, since offering is what starts the fetch.
    server.Script ("/api/images/pic_1", StoreTestServer::Download (Png (400, 300), "image/png"));
    Offer ("n1", "pic_1", {}, "https://example.com/news");

    auto* dialog = root->GetNotificationDialog();
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->GetDialog(), nullptr) << "nothing before the picture";
    ASSERT_TRUE (TestSupport::PumpMessagesUntil ([&] { return dialog->GetDialog() != nullptr; }));

    // The width is the picture's 400 plus 5 on either side. Without a description the height is
    // the picture's own 300.
    EXPECT_EQ (dialog->getWidth(), 410);
    EXPECT_EQ (dialog->getHeight(), 300);
    EXPECT_EQ (dialog->GetImageComponent()->getBounds(), juce::Rectangle<int> (5, 5, 400, 300));
    EXPECT_FALSE (dialog->GetDescriptionEditor().isVisible());
    EXPECT_EQ (dialog->GetDialog()->GetTitle(), "News n1");
    EXPECT_EQ (dialog->GetDialog()->GetDialogId(), "notificationDlg");
    EXPECT_FALSE (dialog->IsWaitingForImage());

    // The client's list empties as soon as the window opens, while the request to the server is
    // still to be waited for below.
    EXPECT_TRUE (KxInternet::GetInstance()->GetNotifications().isEmpty()) << "read at once";
    ASSERT_TRUE (TestSupport::PumpMessagesUntil ([&] { return ReadRequests ("n1") == 1; }));

    // A click on the picture opens the link; elsewhere nothing.
    dialog->mouseUp (ClickOn (*dialog));
    EXPECT_TRUE (opened.isEmpty());
    dialog->mouseUp (ClickOn (*dialog->GetImageComponent()));
    EXPECT_EQ (opened, juce::StringArray ("https://example.com/news"));

    // The picture is cached now: a second notification opens at once, with its text, replacing the window.
    Offer ("n2", "pic_1", "A few words below the picture.", "javascript:alert(1)");
    ASSERT_NE (dialog->GetDialog(), nullptr);
    EXPECT_EQ (dialog->GetDialog()->GetTitle(), "News n2");
    const auto& editor = dialog->GetDescriptionEditor();
    EXPECT_TRUE (editor.isVisible());
    // With a description the editor starts under the picture: 5 above it, 300 of picture and 5
    // below make 310. The window then ends at the editor's lower edge.
    EXPECT_EQ (editor.getBounds().getPosition(), juce::Point<int> (5, 310));
    EXPECT_EQ (editor.getWidth(), 400);
    EXPECT_EQ (dialog->getHeight(), 310 + editor.getHeight());

    // The list still holds the link of n1, so a size of 1 means this click added nothing.
    dialog->mouseUp (ClickOn (*dialog->GetImageComponent()));
    EXPECT_EQ (opened.size(), 1) << "a refused link opens nothing";
}

TEST_F (NotificationDialogTest, APictureLargerThanTheEditorIsScaledToFit)
{
    server.Script ("/api/images/huge", StoreTestServer::Download (Png (3000, 1000), "image/png"));
    Offer ("n3", "huge", {}, "https://example.com/");
    auto* dialog = root->GetNotificationDialog();
    ASSERT_TRUE (TestSupport::PumpMessagesUntil ([&] { return dialog->GetDialog() != nullptr; }));

    EXPECT_LE (dialog->GetDialog()->getWidth(), root->getWidth());
    const auto picture = dialog->GetImageComponent()->getBounds();
    // Whole pixels make the ratio inexact, hence the tolerance: a width of 500 would go with a
    // height of 167, which gives 2.994.
    EXPECT_NEAR (picture.getWidth() / (double) picture.getHeight(), 3.0, 0.05) << "proportions kept";
}

TEST_F (NotificationDialogTest, APictureThatFailsIsGivenUpAndTheNotificationStaysUnread)
{
    StoreTestServer::Reply missing;
    missing.status = 404;
    server.Script ("/api/images/gone", missing);
    Offer ("n4", "gone", "text", "https://example.com/");
    auto* dialog = root->GetNotificationDialog();
    // Without this check the wait below could end at once, before any failure had been seen.
    EXPECT_TRUE (dialog->IsWaitingForImage());
    ASSERT_TRUE (TestSupport::PumpMessagesUntil ([&] { return ! dialog->IsWaitingForImage(); }));

    EXPECT_EQ (dialog->GetDialog(), nullptr);
    EXPECT_EQ (KxInternet::GetInstance()->GetNotifications().size(), 1);
    EXPECT_EQ (ReadRequests ("n4"), 0);

    // A picture that arrives but cannot be read: logged, nothing shown.
    server.Script ("/api/images/bad", StoreTestServer::Download (juce::MemoryBlock ("not a png", 9), "image/png"));
    Offer ("n5", "bad", {}, "https://example.com/");
    // The wait ends for a picture that arrives as well as for one that fails, so the missing
    // window has to be checked on its own.
    ASSERT_TRUE (TestSupport::PumpMessagesUntil ([&] { return ! dialog->IsWaitingForImage(); }));
    EXPECT_EQ (dialog->GetDialog(), nullptr);
}

TEST_F (NotificationDialogTest, ANotificationWhosePictureCannotBeHadLetsTheNextShow)
{
    StoreTestServer::Reply missing;
    missing.status = 404;
    server.Script ("/api/images/gone", missing);
    // Unlike the 404 above, this download succeeds, so the notification has to be given up after
    // its picture has arrived. The size claimed comes to 3.6 billion pixels.
    server.Script ("/api/images/giant", StoreTestServer::Download (TestImages::PngClaiming (60000, 60000), "image/png"));
    server.Script ("/api/images/pic_9", StoreTestServer::Download (Png (200, 100), "image/png"));
    // No picture on the server, none at all, one the decoder refuses, then one that can show.
    server.Script ("/api/notifications", ReplyWithBody (R"({"data": [
        {"id": "n7", "image_id": "gone", "title": "News n7", "has_read": false},
        {"id": "n8", "title": "News n8"},
        {"id": "n10", "image_id": "giant", "title": "News n10", "has_read": false},
        {"id": "n9", "image_id": "pic_9", "title": "News n9", "has_read": false}]})"));

    // The editor root shows what the client announces while its editor is on screen.
    auto& shown = OpenEditor();
    // A JUCE component counts as showing only when it is visible and sits in a window on the
    // desktop, so both calls are needed before the wait can succeed.
    shown.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    shown.setVisible (true);
    ASSERT_TRUE (TestSupport::PumpMessagesUntil ([&] { return root->isShowing(); }));

    // Takes the whole path, unlike Offer: the list is fetched from the server and the client's
    // announcement makes the root show it.
    KxInternet::GetInstance()->RequestNotifications();
    // The dialog may not exist until the list has arrived, so the pointer is tested before it is
    // used.
    ASSERT_TRUE (TestSupport::PumpMessagesUntil ([&] { return root->GetNotificationDialog() != nullptr
                                                             && root->GetNotificationDialog()->GetDialog() != nullptr; }));
    auto* dialog = root->GetNotificationDialog();

    EXPECT_EQ (dialog->GetDialog()->GetTitle(), "News n9");
    ASSERT_TRUE (TestSupport::PumpMessagesUntil ([&] { return ReadRequests ("n9") == 1; }));
    EXPECT_EQ (ReadRequests ("n7") + ReadRequests ("n8") + ReadRequests ("n10"), 0) << "given up, not read";
    EXPECT_FALSE (server.GetPaths().contains ("/api/images/0")) << "no picture is not fetched";
    const auto left = KxInternet::GetInstance()->GetNotifications();
    // Four were served and n9 was read, which leaves n7, n8 and n10 in their order.
    ASSERT_EQ (left.size(), 3);
    EXPECT_EQ (left[0].id, "n7");

    // A later list still holds the ones given up: they do not stand in the way again.
    Offer ({ Make ("n7", "gone"), Make ("n11", "pic_9") });
    ASSERT_NE (dialog->GetDialog(), nullptr) << "the picture is cached: at once";
    // The window of n9 would satisfy the check above too; the title is what proves that n11 is the
    // one shown.
    EXPECT_EQ (dialog->GetDialog()->GetTitle(), "News n11");
}

TEST_F (NotificationDialogTest, APictureThatCannotBeAskedForLetsTheTextShowAlone)
{
    struct Case
    {
        const char* name;
        bool signedIn;              // the client holds a token
        const char* imageId;
        const char* description;
        // expected
        bool shown;
    };

    const Case cases[] = {
        { "signed out", false, "pic_s", "Words without a picture.", true },
        { "an id that names no file", true, "../pic", "Words without a picture.", true },
        { "signed out, no text either", false, "pic_t", "", false },
    };

    auto& client = *KxInternet::GetInstance();
    const auto account = client.GetAccountInfo();
    // Each case gets an id of its own, n20 to n22, because giving up is remembered by id and must
    // not carry over to the next case.
    int n = 20;

    for (const auto& c : cases)
    {
        const auto id = "n" + juce::String (n++);
        // Only the token is cleared, in a copy, so the account itself stays whole for the
        // signed-in case and for the end of the test.
        auto signedOut = account;
        signedOut.accessToken.clear();
        client.SetAccountInfo (c.signedIn ? account : signedOut);

        Offer (id, c.imageId, c.description, "https://example.com/");
        auto* dialog = root->GetNotificationDialog();
        ASSERT_NE (dialog, nullptr) << c.name;
        // No messages are pumped after the offer: the dialog has to settle within that call that
        // no picture will come.
        EXPECT_FALSE (dialog->IsWaitingForImage()) << c.name << ": no picture is coming";
        EXPECT_EQ (dialog->WasGivenUp (id), ! c.shown) << c.name;

        if (c.shown)
        {
            ASSERT_NE (dialog->GetDialog(), nullptr) << c.name;
            EXPECT_EQ (dialog->GetDialog()->GetTitle(), "News " + id) << c.name;
            EXPECT_EQ (dialog->GetImageComponent(), nullptr) << c.name;
            const auto& editor = dialog->GetDescriptionEditor();
            EXPECT_TRUE (editor.isVisible()) << c.name;
            EXPECT_EQ (editor.getText(), c.description) << c.name;
            // With no picture above it the editor starts at 10 instead of 310, and is 440 wide
            // instead of 400.
            EXPECT_EQ (editor.getBounds().getPosition(), juce::Point<int> (5, 10)) << c.name;
            EXPECT_EQ (editor.getWidth(), 440) << c.name;
            EXPECT_EQ (dialog->getHeight(), 10 + editor.getHeight()) << c.name;
            EXPECT_TRUE (client.GetNotifications().isEmpty()) << c.name << ": read";

            // A click in it opens nothing: the link hangs on the picture.
            dialog->mouseUp (ClickOn (*dialog));
            EXPECT_TRUE (opened.isEmpty()) << c.name;
        }
        else
        {
            EXPECT_EQ (client.GetNotifications().size(), 1) << c.name << ": stays unread";
        }

        EXPECT_FALSE (server.GetPaths().contains ("/api/images/" + juce::String (c.imageId))) << c.name;
    }

    // The last case leaves the client without a token, so the account copied at the start is put
    // back.
    client.SetAccountInfo (account);
}
