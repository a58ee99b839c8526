#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include "KxInternet.h"
#include "KxInternetListening.h"
#include "windows/SafeDialog.h"

class KxCore;
class GuiManager;

/** One server notification in a dialog of the editor: the picture on top (a click opens the
    notification's link), the description below, the title in the title bar. A missing picture
    is downloaded first, and one whose picture fails is given up (for this editor; it stays
    unread) so that the next can show. When no download can be asked for (no token, an id that
    names no file) the description shows without the picture; without a description too, it is
    given up. Showing marks the notification read. Message thread. */
class NotificationDialog : public juce::Component,
                           public SafeDialogListener,
                           public juce::TextEditor::Listener,
                           public juce::ActionListener
{
public:
    static constexpr const char* dialogId = "notificationDlg";

    explicit NotificationDialog (KxCore* core);
    ~NotificationDialog() override;

    /** Keeps the notification; shows it at once when its picture is in the image cache or
        cannot be fetched, else waits for the picture's download. */
    void SetNotification (GuiManager& owner, const KxInternet::Notification& notification);
    /** Lays out and opens the dialog and marks the notification read; nothing without a picture
        unless the notification is to show without one. */
    void ShowNotification();

    const KxInternet::Notification& GetNotification() const noexcept { return notification; }
    SafeDialog* GetDialog() const noexcept { return dialog.get(); }
    juce::ImageComponent* GetImageComponent() const noexcept { return imageComponent.get(); }
    juce::TextEditor& GetDescriptionEditor() noexcept { return description; }
    bool IsWaitingForImage() const noexcept { return listening.IsOn(); }
    /** Whether this dialog gave the notification up because its picture could not be had; the
        editor root then offers the next one. */
    bool WasGivenUp (const juce::String& notificationId) const { return givenUp.contains (notificationId); }

    /** The picture's size made to fit into the given area, keeping its proportions; never larger. */
    static juce::Rectangle<int> FitPicture (int width, int height, int maxWidth, int maxHeight);

    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override {}
    bool SafeDialogClosing (const juce::String& dialogId) override;
    void actionListenerCallback (const juce::String& message) override;

private:
    /** Stops waiting for this notification's picture and lets the editor root offer the next. */
    void GiveUp (const juce::String& logLine);

    KxCore* core;
    KxInternet::Notification notification;
    std::unique_ptr<SafeDialog> dialog;
    std::unique_ptr<juce::ImageComponent> imageComponent;
    juce::Image image;
    juce::Component::SafePointer<juce::Component> owner;
    juce::TextEditor description { "description" };
    KxInternetListening listening { *this };
    juce::StringArray givenUp;      // ids of notifications whose picture could not be had
    bool withoutPicture = false;    // no download could be asked for: the text shows alone
    static constexpr int textOnlyWidth = 440;
};
