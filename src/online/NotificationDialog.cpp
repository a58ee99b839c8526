/*
 * Shows one server notification at a time, as soon as its picture is at hand or is known to be out
 * of reach. SetNotification either shows it, gives it up, or switches listening on and leaves the
 * rest to actionListenerCallback, which gets the message about the finished or failed download.
 * Both ways meet in ShowNotification, which lays out the parts and opens the dialog, or in GiveUp,
 * which asks the editor root for the next notification. The image and withoutPicture members carry
 * the outcome from one step to the next, so they are cleared for every new notification.
 */
#include "NotificationDialog.h"

#include "gui/GuiManager.h"
#include "gui/WebPage.h"

NotificationDialog::NotificationDialog (KxCore* c) : core (c)
{
    notification.image_id = {};
    addAndMakeVisible (description);
    description.setMultiLine (true, true);
    description.setReturnKeyStartsNewLine (false);
    description.setReadOnly (true);
    description.setScrollbarsShown (false);
    description.setCaretVisible (false);
    description.setPopupMenuEnabled (false);
    description.setColour (juce::TextEditor::textColourId, juce::Colour (0xffffffff));
    // An alpha of zero makes the background, highlight, caret and outlines invisible, so the
    // editor looks like plain text on the dialog.
    description.setColour (juce::TextEditor::backgroundColourId, juce::Colour (0x00495358));
    description.setColour (juce::TextEditor::highlightColourId, juce::Colour (0x00000000));
    description.setColour (juce::CaretComponent::caretColourId, juce::Colour (0x00000000));
    description.setColour (juce::TextEditor::outlineColourId, juce::Colour (0x00000000));
    description.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colour (0x00000000));
    description.setText ({});
    description.setBorder (juce::BorderSize<int> (0));
    description.setBounds (8, 120, 440, 80);
    setSize (600, 400);
}

NotificationDialog::~NotificationDialog()
{
    // Listening ends first, so no download message is handled while the parts are being taken
    // down.
    listening.Set (false);
    image = {};
    imageComponent.reset();
    dialog.reset();
}

void NotificationDialog::SetNotification (GuiManager& root, const KxInternet::Notification& n)
{
    owner = &root;
    notification = n;
    // What the notification before left must go: an old picture would pass the test in
    // ShowNotification and appear with the new text.
    image = {};
    withoutPicture = false;
    auto* internet = KxInternet::GetInstance();

    // The server's "0" means no picture, as an empty id does: nothing to look up or fetch.
    if (notification.image_id.isEmpty() || notification.image_id == "0")
    {
        // GiveUp can lead the editor root to call SetNotification again before it returns, so
        // notification may already be another one. For that reason nothing may follow it but the
        // return, here and at its other callers.
        GiveUp ("Notification without a picture; not shown");
        return;
    }

    if (internet->GetCatalog().GetImage (notification.image_id, image, false))
    {
        listening.Set (false);
        ShowNotification();
        return;
    }

    // Without a token (or for an id that names no file) nothing is fetched and no message will
    // come: rather than wait for ever, the text shows alone.
    if (! internet->DownloadImage (notification.image_id))
    {
        if (notification.description.isEmpty())
        {
            GiveUp ("Notification picture cannot be fetched and there is no text; not shown");
            return;
        }

        juce::Logger::writeToLog ("Notification picture cannot be fetched; shown without it");
        listening.Set (false);
        // Lets ShowNotification go on with a null image.
        withoutPicture = true;
        ShowNotification();
        return;
    }

    listening.Set (true);
}

// The smaller of the two ratios wins, and 1.0 caps it so that small pictures aren't blown up. 1200
// x 800 in 600 x 300 gives ratios 0.5 and 0.375, so the result is 450 x 300. Each side stays at
// least 1: 1000 x 2 in 100 x 100 becomes 100 x 1, not 100 x 0. A picture without a size gives an
// empty rectangle.
juce::Rectangle<int> NotificationDialog::FitPicture (int width, int height, int maxWidth, int maxHeight)
{
    if (width <= 0 || height <= 0)
        return {};

    const double scale = juce::jmin (1.0, juce::jmax (1, maxWidth) / (double) width, juce::jmax (1, maxHeight) / (double) height);
    return { juce::jmax (1, juce::roundToInt (width * scale)), juce::jmax (1, juce::roundToInt (height * scale)) };
}

void NotificationDialog::ShowNotification()
{
    // The owner is a SafePointer, which turns null when the editor is deleted while the picture is
    // still on its way.
    if ((image.isNull() && ! withoutPicture) || owner == nullptr)
        return;

    // The server's picture may be of any size: the window must fit into the editor.
    const int frameExtra = 2 * (SafeDialog::borderWidth + SafeDialog::contentInset);
    // The 10 is the margin of 5 on the left and right of the content, added back in setSize below.
    const int maxWidth = owner->getWidth() - frameExtra - 10;
    // This width holds for text alone: 440, or less in a narrow editor, and 1 if maxWidth is zero
    // or negative. A picture replaces it with its own width, to which the text then wraps.
    int w = juce::jlimit (1, textOnlyWidth, maxWidth), h = 0;
    // Removes the picture of an earlier showing, which would otherwise stay on top of a
    // notification that has none.
    imageComponent.reset();

    if (image.isValid())
    {
        const auto size = FitPicture (image.getWidth(), image.getHeight(), maxWidth,
                                      owner->getHeight() - SafeDialog::titleBarHeight - frameExtra - 10);
        w = size.getWidth();
        h = size.getHeight();

        imageComponent = std::make_unique<juce::ImageComponent> (juce::String());
        imageComponent->setImage (image, juce::RectanglePlacement::stretchToFit);
        imageComponent->setBounds (5, 5, w, h);
        imageComponent->setMouseCursor (juce::MouseCursor::PointingHandCursor);
        // Clicks on the picture go to the child component; listening to it brings them to mouseUp
        // here.
        imageComponent->addMouseListener (this, false);
        addAndMakeVisible (*imageComponent);
    }

    int contentHeight = h;

    if (notification.description.isNotEmpty())
    {
        description.setText (notification.description, true);
        juce::AttributedString text (notification.description);
        text.setJustification (juce::Justification::left);
        text.setWordWrap (juce::AttributedString::byWord);
        juce::TextLayout layout;
        // Laid out only to measure the height of the wrapped text. With a picture 300 high and
        // text of 40, the editor gets 55 at y 310 and the content becomes 365 high.
        layout.createLayout (text, (float) w);
        const int textHeight = (int) layout.getHeight() + 15;
        description.setBounds (5, h + 10, w, textHeight);
        description.setVisible (true);
        contentHeight = h + 10 + textHeight;
    }
    else
    {
        description.setVisible (false);
    }

    setSize (w + 10, contentHeight);

    // Without this the new dialog would be built while the old one still exists, as an assignment
    // destroys the old object last.
    dialog.reset();
    dialog = std::make_unique<SafeDialog> (core != nullptr, false, false);
    dialog->listener = this;
    // A long description can still outgrow the editor.
    dialog->scaleToFit = true;
    dialog->ShowCentred (owner.getComponent(), this, notification.title, dialogId);

    // Giving up doesn't come this far, which is why such a notification stays unread.
    KxInternet::GetInstance()->MarkNotificationRead (notification.id);
}

void NotificationDialog::actionListenerCallback (const juce::String& message)
{
    if (message.startsWith ("download_failed_image_"))
    {
        // Messages about other pictures arrive here too, so the id after the prefix must match:
        // "download_failed_image_42" counts only while waiting for 42.
        if (message.fromFirstOccurrenceOf ("download_failed_image_", false, false).trim() == notification.image_id)
            GiveUp ("Notification picture could not be downloaded; the notification is not shown");

        return;
    }

    if (! message.contains ("downloaded_image_"))
        return;

    if (message.replace ("downloaded_image_", {}).trim() != notification.image_id)
        return;

    // The message carries just the id; the picture itself is read from the catalog, as in
    // SetNotification.
    if (KxInternet::GetInstance()->GetCatalog().GetImage (notification.image_id, image, false))
    {
        listening.Set (false);
        ShowNotification();
    }
    else
    {
        GiveUp ("Image downloaded - but problem loading it?");
    }
}

void NotificationDialog::GiveUp (const juce::String& logLine)
{
    juce::Logger::writeToLog (logLine);
    listening.Set (false);
    // Recorded before the root is asked for the next one, so that WasGivenUp already answers true
    // for this id during that call.
    givenUp.addIfNotAlreadyThere (notification.id);

    // It stays unread on the server, but it must not stand in front of the ones after it.
    if (auto* root = dynamic_cast<GuiManager*> (owner.getComponent()); root != nullptr && root->isShowing())
        root->ShowServerNotification();
}

void NotificationDialog::mouseUp (const juce::MouseEvent& event)
{
    if (imageComponent != nullptr && event.eventComponent == imageComponent.get())
        OpenWebPage (notification.link);
}

void NotificationDialog::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff282828));
}

bool NotificationDialog::SafeDialogClosing (const juce::String&)
{
    listening.Set (false);
    return true;
}
