/*
 * Lets a user choose a manufacturer, comments and three build files, then publishes them through
 * KxInternet and follows the progress. The dialog works on its own copy of the PublishInfo: the
 * combo box writes to it at once, while the comments and paths are copied from the editors when
 * Publish starts. One button both starts and cancels, depending on the publishing flag, and
 * SetPublishing switches that flag together with the timer, the progress bar and the listening.
 * The end of a publish arrives as an action message, which restores the idle state before the
 * outcome is shown.
 */
#include "PublishDialog.h"

#include "KxInternet.h"
#include "gui/GuiManager.h"
#include "gui/WebPage.h"

namespace
{
// Shared by paint, which draws the frames and icons, and by the constructor, which places the file
// rows from the top of filesGroup. The other controls have fixed positions, so moving a group
// means moving them as well.
const juce::Rectangle<int> buildGroup (10, 10, 520, 150), filesGroup (10, 170, 520, 150);

struct RowText
{
    const char* caption;
    const char* chooserTitle;
    const char* pattern;
};

// Indexed by row, so the order must match the paths array in the constructor and the constants
// resourceRow, windowsRow and macRow that Publish uses.
const RowText rowTexts[] = {
    { "Resource File", "Locate the resource file", "*.resource" },
    { "Windows Release Code File", "Locate the windows data file", "*.dll" },
    { "macOS Release Code File", "Locate the macos data file", "*" },
};

// juce::File expects an absolute path, while the text may be half typed. Anything else becomes an
// empty File, which doesn't exist and so counts as missing.
juce::File FileOf (const juce::String& path)
{
    return juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();
}

bool IsUsableFile (const juce::String& path)
{
    const auto file = FileOf (path);
    return file.existsAsFile() && file.getSize() > 0;
}

void SetUpCaption (juce::Label& label, const juce::String& text, juce::Rectangle<int> bounds)
{
    label.setText (text, juce::dontSendNotification);
    label.setColour (juce::Label::textColourId, juce::Colour (0xffd5d5d5u));
    label.setBounds (bounds);
}
}

PublishDialog::PublishDialog (GuiManager& o, const PublishInfo& initial, const juce::String& accountPageAddress)
    : owner (o), info (initial), accountPage (accountPageAddress), messages (this, &o)
{
    SetUpCaption (nameLabel, info.name, { 76, 20, 440, 24 });
    nameLabel.setFont (juce::Font (16.0f, juce::Font::bold));
    SetUpCaption (manufacturerCaption, "Manufacturer", { 76, 52, 110, 24 });
    SetUpCaption (commentsCaption, "Build Comments", { 76, 82, 110, 24 });

    for (auto* c : { &nameLabel, &manufacturerCaption, &commentsCaption })
        addAndMakeVisible (c);

    manufacturers.setBounds (190, 52, 320, 24);
    manufacturers.addListener (this);
    addAndMakeVisible (manufacturers);

    comments.setMultiLine (true, true);
    comments.setReturnKeyStartsNewLine (true);
    comments.setText (info.buildComments, false);
    comments.setBounds (190, 82, 320, 66);
    addAndMakeVisible (comments);

    // In the order of the rows; each pointer leads into this dialog's own info, not into the
    // caller's.
    const juce::String* paths[] = { &info.resourceFile, &info.windowsFile, &info.macFile };

    for (int i = 0; i < numFileRows; ++i)
    {
        auto& row = rows[(size_t) i];
        // Rows start at y 180, 224 and 268. Each takes 42 of its 44 pixels, a caption of 18 and
        // the path from 20 to 42, so the last ends at 310, inside the frame that ends at 320.
        const int y = filesGroup.getY() + 10 + i * 44;
        SetUpCaption (row.caption, rowTexts[i].caption, { 76, y, 200, 18 });
        SetUpCaption (row.info, {}, { 280, y, 230, 18 });
        row.info.setJustificationType (juce::Justification::centredRight);
        row.path.setBounds (76, y + 20, 380, 22);
        row.path.addListener (this);
        row.browse.setBounds (460, y + 20, 50, 22);
        row.browse.addListener (this);

        for (auto* c : std::initializer_list<juce::Component*> { &row.caption, &row.info, &row.path, &row.browse })
            addAndMakeVisible (c);

        // Passing true sends a change message to textEditorTextChanged, which fills in row.info;
        // the listener must therefore be added before this.
        row.path.setText (*paths[i], true);
    }

    progressBar.setBounds (10, 334, 400, 28);
    // Added hidden; SetPublishing shows it for the length of a publish.
    addChildComponent (progressBar);
    publishButton.setBounds (430, 334, 100, 28);
    publishButton.addListener (this);
    addAndMakeVisible (publishButton);

    // Kept as a function object, so the way a file is asked for can be exchanged without touching
    // buttonClicked.
    chooseFile = [this] (const juce::String& title, const juce::String& pattern, std::function<void (const juce::File&)> chosen)
    {
        // The chooser is a member because launchAsync returns at once and the object has to live
        // until the user answers. Opening another one destroys the one before.
        chooser = std::make_unique<juce::FileChooser> (title, juce::File(), pattern);
        chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                              [chosen] (const juce::FileChooser& fc)
                              {
                                  // A cancelled chooser gives an empty File, and then the path in
                                  // the row stays as it is.
                                  if (fc.getResult() != juce::File())
                                      chosen (fc.getResult());
                              });
    };

    FillManufacturers();
    setSize (540, 372);
}

PublishDialog::~PublishDialog()
{
    stopTimer();
    listening.Set (false);
    manufacturers.removeListener (this);
    publishButton.removeListener (this);

    for (auto& row : rows)
    {
        row.path.removeListener (this);
        row.browse.removeListener (this);
    }

    chooser.reset();
    dialog.reset();
}

void PublishDialog::Show()
{
    // Filled again at each opening, since the user's manufacturers may have changed since the
    // constructor ran.
    FillManufacturers();

    // The same SafeDialog serves again until a successful publish resets it.
    if (dialog == nullptr)
        dialog = std::make_unique<SafeDialog> (true, false, false);

    dialog->listener = this;
    dialog->ShowCentred (&owner, this, "Publish", dialogId);
}

// Rebuilds the list from the user info and selects the manufacturer named in info again. Without a
// client the list stays empty, and without a matching name nothing is selected; info keeps its
// values in both cases.
void PublishDialog::FillManufacturers()
{
    manufacturers.clear (juce::dontSendNotification);
    int id = 0;

    if (auto* client = KxInternet::GetInstanceIfExists())
        for (const auto& maker : client->GetUserInfo().manufacturers)
            if (maker.name.isNotEmpty())
                manufacturers.addItem (maker.name, ++id);

    for (int i = 0; i < manufacturers.getNumItems(); ++i)
        if (manufacturers.getItemText (i) == info.manufacturerName)
            manufacturers.setSelectedItemIndex (i, juce::dontSendNotification);
}

void PublishDialog::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff282828u));
    g.setColour (juce::Colour (0xffd5d5d5u));

    for (const auto& group : { buildGroup, filesGroup })
        g.drawRoundedRectangle (group.toFloat(), 10.0f, 1.0f);

    g.drawImageAt (SafeMsgDialog::GetIconImage (SafeMsgDialog::informationIcon), buildGroup.getX() + 10, buildGroup.getY() + 10);
    g.drawImageAt (SafeMsgDialog::GetIconImage (SafeMsgDialog::questionIcon), filesGroup.getX() + 10, filesGroup.getY() + 10);
}

void PublishDialog::ShowProblem (const juce::String& id, const juce::String& title, const juce::String& message)
{
    messages.ShowMessage (id, SafeMsgDialog::warningIcon, title, message, "OK", {});
}

// Looks at info, not at the editors, so Publish has to copy the paths first. It stops at the first
// problem, so the user gets one message at a time; an empty path is tested before the rest to tell
// a field not filled in from a file that can't be used.
bool PublishDialog::CheckFiles()
{
    if (info.resourceFile.isEmpty() || info.windowsFile.isEmpty() || info.macFile.isEmpty())
    {
        ShowProblem ("pub_missing_data", "All Files Must Be Set!", "Please fill in all the data.");
        return false;
    }

    if (! IsUsableFile (info.resourceFile))
    {
        ShowProblem ("resource_file_missing", "Resource File Problem!",
                     "The resource file either doesn't exist or is of size 0 bytes!");
        return false;
    }

    if (! IsUsableFile (info.windowsFile))
    {
        ShowProblem ("win_file_missing", "Windows Code File Problem!",
                     "The windows release code file either doesn't exist or is of size 0 bytes!");
        return false;
    }

    if (! IsUsableFile (info.macFile))
    {
        ShowProblem ("mac_file_missing", "Mac Code File Problem!",
                     "The macos release code file either doesn't exist or is of size 0 bytes!");
        return false;
    }

    return true;
}

void PublishDialog::Publish()
{
    // Cancelling works whatever became of the files meanwhile.
    if (publishing)
    {
        if (auto* client = KxInternet::GetInstanceIfExists())
            client->CancelPublish();

        // The answer comes back through SafeDialogResult under the id "pub_cancel".
        messages.ShowYesNo ("pub_cancel", SafeMsgDialog::warningIcon, "Publish Canceled!",
                            "Your publish was canceled.  Would you like to go to your account online to clean things up?",
                            "Yes", "No", {});
        // Also switches the listening off, so a late message about the cancelled publish isn't
        // taken for the result of this dialog.
        SetPublishing (false);
        return;
    }

    info.buildComments = comments.getText();
    info.resourceFile = rows[resourceRow].path.getText();
    info.windowsFile = rows[windowsRow].path.getText();
    info.macFile = rows[macRow].path.getText();

    if (! CheckFiles())
        return;

    // The state is switched before the upload is asked for, so that the dialog is already
    // listening when a result comes. A refused manufacturer ends here with nothing started.
    if (SetPublishing (true))
        KxInternet::GetInstance()->PublishBuild (this, info);
}

// Moves the dialog between idle and publishing. Starting can be refused, and false then means that
// nothing was changed; stopping returns true in every case.
bool PublishDialog::SetPublishing (bool start)
{
    if (start)
    {
        bool member = false;

        if (auto* client = KxInternet::GetInstanceIfExists())
            for (const auto& maker : client->GetUserInfo().manufacturers)
                member = member || (maker.id.isNotEmpty() && maker.id == info.manufacturerID);

        if (! member)
        {
            ShowProblem ("pub_bad_publisher_id", "Incorrect Manufacturer",
                         "You are not part of the manufacturer '" + info.manufacturerName + "' and cannot publish this module!");
            return false;
        }

        publishButton.setButtonText (juce::translate ("Cancel"));
        progress = 0.0;
        progressBar.setTextToDisplay (juce::translate ("Publishing..."));
        progressBar.setVisible (true);
        // Every 250 ms timerCallback copies the client's progress into the progress member.
        startTimer (250);
        publishing = true;
        listening.Set (true);
        return true;
    }

    publishing = false;
    stopTimer();
    progressBar.setVisible (false);
    publishButton.setButtonText (juce::translate ("Publish"));
    listening.Set (false);
    return true;
}

void PublishDialog::timerCallback()
{
    if (auto* client = KxInternet::GetInstanceIfExists())
        progress = client->GetPublishProgress();
}

void PublishDialog::actionListenerCallback (const juce::String& message)
{
    auto* client = KxInternet::GetInstanceIfExists();

    if (client == nullptr)
        return;

    if (message == "publish_success")
    {
        // Idle again before the window closes, so a later Show starts with the Publish button and
        // no progress bar.
        SetPublishing (false);

        if (dialog != nullptr)
        {
            dialog->Close();
            dialog.reset();
        }

        success.Show (&owner, client->GetPublishState().editUrl);
    }
    else if (message == "publish_failed")
    {
        // The dialog stays open with its entries, and the button reads "Publish" again for another
        // try.
        SetPublishing (false);
        ShowProblem ("pub_fail", "Publish Failed!", client->GetPublishState().errorText);
    }
}

bool PublishDialog::SafeDialogResult (const juce::String& id, int result, juce::var)
{
    // Results of the other messages pass through here as well; only a yes to the question after
    // cancelling opens the account page.
    if (id == "pub_cancel" && result == SafeDialogListener::yes)
        OpenWebPage (accountPage);

    return true;
}

void PublishDialog::textEditorTextChanged (juce::TextEditor& editor)
{
    for (auto& row : rows)
    {
        // The rows share this listener, so the row is found by the address of its editor.
        if (&editor != &row.path)
            continue;

        const auto text = editor.getText();

        if (text.isEmpty())
        {
            row.info.setText ({}, juce::dontSendNotification);
            return;
        }

        const auto file = FileOf (text);
        // The size is in units of 1024 bytes with one decimal: 1536 bytes show as 1.5KB. A file of
        // 0 bytes shows its size here although CheckFiles will refuse it, as this line tests only
        // that the file exists.
        row.info.setText (file.existsAsFile() ? juce::String ((double) file.getSize() / 1024.0, 1) + "KB ("
                                                    + file.getLastModificationTime().toString (true, true) + ")"
                                              : juce::String ("missing!"),
                          juce::dontSendNotification);
        return;
    }
}

void PublishDialog::buttonClicked (juce::Button* button)
{
    if (button == &publishButton)
    {
        Publish();
        return;
    }

    for (int i = 0; i < numFileRows; ++i)
    {
        if (button != &rows[(size_t) i].browse)
            continue;

        // The choice comes later, when this dialog may be gone. The SafePointer is then null and
        // the chosen file is dropped.
        juce::Component::SafePointer<PublishDialog> self (this);
        chooseFile (rowTexts[i].chooserTitle, rowTexts[i].pattern, [self, i] (const juce::File& file)
        {
            // Sends the change message, so the size and date beside the path follow the chosen
            // file.
            if (self != nullptr)
                self->rows[(size_t) i].path.setText (file.getFullPathName(), true);
        });
        return;
    }
}

void PublishDialog::comboBoxChanged (juce::ComboBox* box)
{
    if (box != &manufacturers)
        return;

    // Reached by the user's own choice, as FillManufacturers selects silently.
    info.manufacturerName = manufacturers.getText();
    Manufacturer maker;

    // The id is looked up by the chosen name; it is what SetPublishing later compares with the
    // user's manufacturers.
    if (auto* client = KxInternet::GetInstanceIfExists(); client != nullptr && client->GetManufacturer (info.manufacturerName, maker))
        info.manufacturerID = maker.id;
}
