#include "NotificationDialog.h"

#include "gui/GuiManager.h"

NotificationDialog::NotificationDialog (KxCore& c) : core (c) {}

NotificationDialog::~NotificationDialog()
{
    if (listening)
        if (auto* internet = KxInternet::GetInstanceIfExists())
            internet->removeActionListener (this);
}

void NotificationDialog::SetNotification (const KxInternet::Notification& notification, GuiManager& root)
{
    current = notification;
    owner = &root;
}

void NotificationDialog::ShowNotification()
{
    auto* root = dynamic_cast<GuiManager*> (owner.getComponent());

    if (root == nullptr || current.id.isEmpty())
        return;

    ++shownCount;
    root->ShowMessage ("notification", current.title, current.description, 3, false, current.id, false, {});
    KxInternet::GetInstance()->MarkNotificationRead (current.id);
}

void NotificationDialog::WaitForImage()
{
    if (! listening)
    {
        KxInternet::GetInstance()->addActionListener (this);
        listening = true;
    }
}

void NotificationDialog::actionListenerCallback (const juce::String& message)
{
    // Only the picture of this notification.
    if (! message.contains ("downloaded_image_") || message.replace ("downloaded_image_", {}).trim() != current.image_id)
        return;

    KxInternet::GetInstance()->removeActionListener (this);
    listening = false;
    ShowNotification();
}
