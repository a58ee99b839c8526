// The publish dialog in the editor against the local store server: its checks, the manufacturer
// the account must belong to, publishing with its progress and success window, a failure and a
// cancel.
#include <gtest/gtest.h>

#include "StoreEditorFixture.h"
#include "online/PublishDialog.h"
#include "windows/AboutBox.h"

namespace
{
// The tests press buttons by calling the dialog's callbacks directly, then read the outcome from
// its accessors or from the requests the server recorded. Open() must run first, as the other
// helpers that reach into the dialog use the pointer unchecked.
class PublishDialogTest : public StoreClientTest::StoreEditorTest
{
protected:
    void SetUp() override
    {
        // The base set-up comes first because the lines below already use the server and the
        // client instance.
        StoreEditorTest::SetUp();
        auto& client = *KxInternet::GetInstance();
        client.SetTransferLimits (5000, 20000);

        // Two manufacturers make the choice in the box a real one: "Maker" must lead to id 12 and
        // not to 13.
        server.Script ("/api/me", ReplyWithBody (R"({"data": {"id": 5, "name": "Dev",
            "manufacturers": [{"id": 12, "name": "Maker"}, {"id": 13, "name": "Other Maker"}]}})"));
        client.RequestUserInfo (nullptr);
        // The reply is handled while messages are pumped, so it is awaited before a dialog is
        // opened. If it never comes, the assertion fails the set-up and the test body is not run.
        ASSERT_TRUE (TestSupport::PumpMessagesUntil ([&] { return client.GetUserInfo().manufacturers.size() == 2; }));

        folder = TestSupport::GetTestRoot().getChildFile ("publish-dialog");
        // Files left by an interrupted run go first, so an old one cannot satisfy a path check.
        folder.deleteRecursively();
        folder.createDirectory();
    }

    void TearDown() override
    {
        // The dialog was built on *root, which the base fixture tears down, so it has to go before
        // that call.
        dialog.reset();
        folder.deleteRecursively();
        StoreEditorTest::TearDown();
    }

    juce::String Write (const juce::String& name, const juce::String& text)
    {
        // Writing the same name again replaces the contents, so the cases can reuse names freely.
        const auto file = folder.getChildFile (name);
        file.replaceWithText (text);
        return file.getFullPathName();
    }

    /** The opener names the build; the user picks the manufacturer when the box lists it. */
    PublishDialog& Open (const juce::String& manufacturerName = "Maker", const juce::String& manufacturerId = {})
    {
        // The id is empty by default, so the dialog has to take it from the choice made in the box
        // below.
        PublishInfo info;
        info.name = "Module One";
        info.manufacturerName = manufacturerName;
        info.manufacturerID = manufacturerId;
        dialog = std::make_unique<PublishDialog> (*root, info, "https://example.com/account");
        dialog->Show();
        SetPaths (Write ("m.resource", "resource"), Write ("m.dll", "windows"), Write ("m", "mac"));

        auto& box = dialog->GetManufacturerBox();

        // A name that is not in the box, such as "Nobody's", matches no item, and the dialog keeps
        // what it was opened with.
        for (int i = 0; i < box.getNumItems(); ++i)
        {
            if (box.getItemText (i) == manufacturerName)
            {
                // The selection is made silently and the callback is then called by hand, so the
                // dialog has reacted exactly once before Open() returns.
                box.setSelectedItemIndex (i, juce::dontSendNotification);
                dialog->comboBoxChanged (&box);
            }
        }

        return *dialog;
    }

    void SetPaths (const juce::String& resource, const juce::String& windows, const juce::String& mac)
    {
        // The second argument asks the editor to notify its listeners, as typing would. A test
        // that needs the listener's result must pump messages afterwards.
        dialog->GetPathEditor (PublishDialog::resourceRow).setText (resource, true);
        dialog->GetPathEditor (PublishDialog::windowsRow).setText (windows, true);
        dialog->GetPathEditor (PublishDialog::macRow).setText (mac, true);
    }

    // The same button starts and cancels a publish, so a second call during a publish cancels it.
    void PressPublish() { dialog->buttonClicked (&dialog->GetPublishButton()); }

    juce::String MessageId()
    {
        // A message box that was never made or is hidden gives an empty id, so a message already
        // dismissed cannot pass for a new one.
        auto* shown = dialog->GetMessages().GetDialog();
        return shown != nullptr && dialog->GetMessages().IsShowing() ? shown->GetDialogId() : juce::String();
    }

    /** What the dialog sent: the store client's own start-up requests are GETs. */
    juce::StringArray Posts() const
    {
        juce::StringArray paths;

        for (const auto& r : server.GetRequests())
            if (r.method == "POST")
                paths.add (r.path);

        return paths;
    }

    // Needs a message dialog to exist: unlike MessageId(), it does not allow for a null one.
    juce::String MessageTitle() { return dialog->GetMessages().GetDialog()->GetTitle(); }

    juce::String MessageText()
    {
        // The text is found by type: the first child that is a Label. With no such child the
        // result is empty.
        for (auto* child : dialog->GetMessages().getChildren())
            if (auto* label = dynamic_cast<juce::Label*> (child))
                return label->getText();

        return {};
    }

    juce::File folder;
    std::unique_ptr<PublishDialog> dialog;
};
}

TEST_F (PublishDialogTest, TheChecksStopAtTheFirstProblemAndSendNothing)
{
    Open();
    // A file that exists but holds no bytes must count as a problem too; the Windows case uses it.
    const auto empty = Write ("empty", "");

    struct Case { std::function<void()> arrange; const char* id; const char* title; };
    // The second and third cases have more than one bad path, so the expected id also proves the
    // order: with a folder as the resource and both code files missing, just the resource is
    // reported. The last case shows that a relative path is refused.
    const Case cases[] = {
        { [&] { SetPaths ({}, Write ("w.dll", "w"), Write ("mm", "m")); }, "pub_missing_data", "All Files Must Be Set!" },
        { [&] { SetPaths (folder.getFullPathName(), "/no/such.dll", "/no/such"); }, "resource_file_missing", "Resource File Problem!" },
        { [&] { SetPaths (Write ("r", "r"), empty, "/no/such"); }, "win_file_missing", "Windows Code File Problem!" },
        { [&] { SetPaths (Write ("r", "r"), Write ("w.dll", "w"), "relative/mac"); }, "mac_file_missing", "Mac Code File Problem!" },
    };

    // All four cases use one dialog, so each new message must take the place of the one before.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        c.arrange();
        PressPublish();
        EXPECT_EQ (MessageId(), c.id);
        EXPECT_EQ (MessageTitle(), c.title);
        EXPECT_FALSE (dialog->IsPublishing());
    }

    // The account is not a member of the chosen manufacturer: refused, nothing changes.
    SetPaths (Write ("r", "r"), Write ("w.dll", "w"), Write ("mm", "m"));
    // Open() builds the new dialog before its assignment destroys the old one; the reset keeps the
    // two from existing together.
    dialog = nullptr;
    // Id 99 is neither 12 nor 13, and Open() supplies three good files, so the manufacturer check
    // is the one left to fail.
    Open ("Nobody's", "99");
    PressPublish();
    EXPECT_EQ (MessageId(), "pub_bad_publisher_id");
    EXPECT_EQ (MessageTitle(), "Incorrect Manufacturer");
    EXPECT_EQ (MessageText(), "You are not part of the manufacturer 'Nobody's' and cannot publish this module!");
    EXPECT_FALSE (dialog->IsPublishing());
    EXPECT_EQ (dialog->GetPublishButton().getButtonText(), "Publish");

    // A request started by mistake would go out in the background, so it gets 200 ms to reach the
    // server before the list is read.
    TestSupport::PumpMessages (200);
    EXPECT_TRUE (Posts().isEmpty()) << "nothing was sent";
}

TEST_F (PublishDialogTest, APublishShowsItsProgressThenTheEditPage)
{
    // The upload address is not scripted, so the server's default answer serves for the three
    // files.
    server.Script ("/api/products", ReplyWithBody (R"({"data": {"id": 900, "edit_url": "https://example.com/products/900/edit"}})", 201));
    auto& d = Open();
    EXPECT_EQ (d.GetInfo().manufacturerID, "12") << "the chosen manufacturer's id";

    PressPublish();
    // These hold as soon as the click returns, before messages are pumped: the dialog changes its
    // state itself and does not wait for the client.
    EXPECT_TRUE (d.IsPublishing());
    EXPECT_EQ (d.GetPublishButton().getButtonText(), "Cancel");
    EXPECT_TRUE (d.GetProgressBar().isVisible());
    EXPECT_TRUE (d.isTimerRunning());

    ASSERT_TRUE (TestSupport::PumpMessagesUntil ([&] { return d.GetSuccessDialog().GetDialog() != nullptr; }));
    // The pointer is used again after the close button is pressed, so closing must leave the
    // dialog object alive.
    auto* shown = d.GetSuccessDialog().GetDialog();
    EXPECT_TRUE (shown->IsOpen());
    EXPECT_EQ (shown->GetTitle(), "Success!");
    EXPECT_EQ (shown->GetDialogId(), "publishSuccessDlg");
    EXPECT_EQ (d.GetDialog(), nullptr) << "the publish window goes";
    EXPECT_FALSE (d.IsPublishing());
    EXPECT_EQ (d.GetPublishButton().getButtonText(), "Publish");
    EXPECT_FALSE (d.GetProgressBar().isVisible());

    auto& link = d.GetSuccessDialog().GetLink();
    EXPECT_EQ (link.getButtonText(), "https://example.com/products/900/edit");
    EXPECT_EQ (link.getTooltip(), "https://example.com/products/900/edit");
    link.clicked();
    EXPECT_EQ (opened, juce::StringArray ("https://example.com/products/900/edit"));

    d.GetSuccessDialog().buttonClicked (&d.GetSuccessDialog().GetCloseButton());
    EXPECT_FALSE (shown->IsOpen());

    // Id 900 comes from the create reply, and Open() sets no build number, which gives 0. One
    // create and three uploads to the same address make four posts.
    const auto upload = juce::String ("/api/products/900/builds/0/files");
    juce::StringArray expected { "/api/products" };
    expected.add (upload);
    expected.add (upload);
    expected.add (upload);
    EXPECT_EQ (Posts(), expected);
}

TEST_F (PublishDialogTest, AServerRefusalIsShownWithItsReasons)
{
    server.Script ("/api/products", ReplyWithBody (R"({"message": "The given data was invalid.",
        "errors": {"name": ["The name has already been taken."]}})", 422));
    auto& d = Open();
    PressPublish();
    ASSERT_TRUE (TestSupport::PumpMessagesUntil ([&] { return MessageId() == "pub_fail"; }));

    EXPECT_EQ (MessageTitle(), "Publish Failed!");
    // The server's message and the first reason are joined without a separator, hence
    // "invalid.The".
    EXPECT_EQ (MessageText(), "Error code: 422. The given data was invalid.The name has already been taken.");
    EXPECT_FALSE (d.IsPublishing());
    EXPECT_NE (d.GetDialog(), nullptr) << "the user can mend and try again";
}

TEST_F (PublishDialogTest, CancelStopsTheUploadAndOffersTheAccountPage)
{
    server.Script ("/api/products", ReplyWithBody (R"({"data": {"id": 900}})"));
    StoreTestServer::Reply stalled;
    stalled.stallBeforeHeaders = true;
    // The server takes the upload but does not answer, which holds the publish at its first file.
    server.Script ("/api/products/900/builds/0/files", stalled);
    auto& d = Open();
    PressPublish();
    ASSERT_TRUE (server.WaitForStall());
    // The resource file went out whole: the timer shows the second stage's share.
    ASSERT_TRUE (TestSupport::PumpMessagesUntil ([&] { return d.GetProgress() >= 0.32 - 1e-9; })) << d.GetProgress();

    PressPublish();     // the button reads "Cancel" now
    // The flag is set at once, but the running upload ends later; that is why the idle state is
    // waited for below.
    EXPECT_TRUE (KxInternet::GetInstance()->GetPublishState().cancelled);
    EXPECT_FALSE (d.IsPublishing());
    EXPECT_EQ (MessageId(), "pub_cancel");
    EXPECT_EQ (MessageTitle(), "Publish Canceled!");
    EXPECT_EQ (MessageText(), "Your publish was canceled.  Would you like to go to your account online to clean things up?");
    ASSERT_TRUE (TestSupport::PumpMessagesUntil ([&] { return KxInternet::GetInstance()->GetPublishState().state == InternetRequest::idle; }));

    const auto buttons = d.GetMessages().GetVisibleButtons();
    ASSERT_EQ (buttons.size(), 2);
    EXPECT_EQ (buttons[0]->getButtonText(), "Yes");
    d.GetMessages().buttonClicked (buttons[0]);
    // "Yes" opens the address that Open() gave to the dialog's constructor.
    EXPECT_EQ (opened, juce::StringArray ("https://example.com/account"));
    // The two are the create request and the stalled resource upload.
    EXPECT_EQ (Posts().size(), 2) << "nothing after the cancelled upload";
}

TEST_F (PublishDialogTest, PathsShowTheirFilesSizeAndBrowseAsksForTheRightKind)
{
    auto& d = Open();
    // 2048 one-byte characters are 2048 / 1024 = 2.0 KB, the size expected in the label.
    const auto twoKb = Write ("two.dll", juce::String::repeatedString ("x", 2048));
    auto& editor = d.GetPathEditor (PublishDialog::windowsRow);

    // The editor tells its listeners asynchronously.
    const auto type = [&] (const juce::String& text)
    {
        editor.setText (text, true);
        TestSupport::PumpMessages (50);
    };

    type (twoKb);
    // The expected time is read back from the file, so the check does not depend on when the test
    // runs.
    const auto time = juce::File (twoKb).getLastModificationTime().toString (true, true);
    EXPECT_EQ (d.GetInfoLabel (PublishDialog::windowsRow).getText(), "2.0KB (" + time + ")");
    type (folder.getFullPathName());
    EXPECT_EQ (d.GetInfoLabel (PublishDialog::windowsRow).getText(), "missing!") << "a folder";
    type ("/no/such/file.dll");
    EXPECT_EQ (d.GetInfoLabel (PublishDialog::windowsRow).getText(), "missing!");

    juce::StringArray asked;
    d.SetFileChooser ([&] (const juce::String& title, const juce::String& pattern, std::function<void (const juce::File&)> chosen)
    {
        asked.add (title + " | " + pattern);
        chosen (juce::File (twoKb));
    });

    for (int row = 0; row < PublishDialog::numFileRows; ++row)
    {
        d.buttonClicked (&d.GetBrowseButton (row));
        EXPECT_EQ (d.GetPathEditor (row).getText(), twoKb);
    }

    // The order ties rows 0, 1 and 2 to resource, Windows and Mac. The Mac file has no extension,
    // so its pattern takes any name.
    EXPECT_EQ (asked, juce::StringArray ({ "Locate the resource file | *.resource", "Locate the windows data file | *.dll",
                                           "Locate the macos data file | *" }));
}
