/*
 * Keeps two process-wide lists of open dialogs, modal and non-modal, with the newest at index 0,
 * and derives each editor's stacking from them. AddDialog and RemoveDialog change a list first,
 * then UpdateBackground works out whether the dimming background is attached, which dialogs are
 * visible and which modal one is enabled. The lists hold plain pointers, so a dialog has to be
 * removed before it is destroyed. The instance itself lives by the count that AddRef and Release
 * keep.
 */
#include "SafeDialogManager.h"

#include "SafeDialog.h"

namespace
{
SafeDialogManager* instance = nullptr;
int useCount = 0;
}

SafeDialogManager* SafeDialogManager::GetInstance()
{
    if (instance == nullptr)
        instance = new SafeDialogManager();

    return instance;
}

SafeDialogManager* SafeDialogManager::GetInstanceIfExists() noexcept
{
    return instance;
}

void SafeDialogManager::AddRef()
{
    GetInstance();
    ++useCount;
}

void SafeDialogManager::Release()
{
    // Going from 1 to 0 deletes the instance along with its backgrounds. A surplus call reaches -1
    // and is put back to 0, so the next AddRef counts from 1 again.
    if (--useCount <= 0)
    {
        useCount = 0;
        delete instance;
        instance = nullptr;
    }
}

int SafeDialogManager::GetUseCount() noexcept
{
    return useCount;
}

SafeDialogManager::~SafeDialogManager()
{
    for (auto& entry : backgrounds)
        if (auto* parent = entry.background->getParentComponent())
            parent->removeChildComponent (entry.background.get());
}

//==============================================================================
void SafeDialogManager::AddDialog (SafeDialog* dialog)
{
    if (dialog == nullptr)
        return;

    auto& list = dialog->IsModal() ? modalDialogs : nonModalDialogs;
    const bool wasListed = list.contains (dialog);
    // Taking the dialog out first prevents duplicates: adding C to {A, B, C} gives {C, A, B}.
    list.removeFirstMatchingValue (dialog);
    list.insert (0, dialog);

    // A click on an open modal dialog only tells the listeners again.
    if (backgroundEnabled && (! wasListed || ! dialog->IsModal()))
        UpdateBackground (dialog->GetFrame());

    if (dialog->IsModal())
        sendActionMessage (showingModalMessage);
}

void SafeDialogManager::RemoveDialog (SafeDialog* dialog)
{
    if (dialog == nullptr)
        return;

    auto& list = dialog->IsModal() ? modalDialogs : nonModalDialogs;

    if (! list.contains (dialog))
        return;

    // Must come before UpdateBackground, which would otherwise put the closing dialog back into
    // the background.
    list.removeFirstMatchingValue (dialog);

    if (backgroundEnabled)
        UpdateBackground (dialog->GetFrame());

    if (dialog->IsModal())
        sendActionMessage (closingModalMessage);
}

void SafeDialogManager::CloseAllModalDialogs (juce::Component* frame)
{
    // Close removes each dialog from the list; work on a copy, oldest first as they stack.
    const auto open = modalDialogs;

    for (int i = open.size(); --i >= 0;)
    {
        auto* dialog = open.getUnchecked (i);

        // Closing one dialog may take others off the list. The copied pointer is therefore looked
        // up by value before GetFrame is called on it.
        if (modalDialogs.contains (dialog) && (frame == nullptr || dialog->GetFrame() == frame))
        {
            dialog->Close();
            RemoveDialog (dialog);
        }
    }
}

void SafeDialogManager::SetBackgroundAlpha (float alpha)
{
    backgroundAlpha = alpha;

    for (auto& entry : backgrounds)
        entry.background->SetDimAlpha (alpha);
}

void SafeDialogManager::SetBackgroundSize (juce::Component* frame, int width, int height)
{
    // A frame that has been deleted reads as null here, so without the null test a null argument
    // would match its leftover entry.
    for (auto& entry : backgrounds)
        if (entry.frame.getComponent() == frame && frame != nullptr)
            entry.background->setSize (width, height);
}

SafeBackground* SafeDialogManager::GetBackground (const juce::Component* frame) const
{
    for (auto& entry : backgrounds)
        if (entry.frame.getComponent() == frame && frame != nullptr)
            return entry.background.get();

    return nullptr;
}

SafeBackground& SafeDialogManager::GetOrMakeBackground (juce::Component* frame)
{
    // Backgrounds of editors that are gone are dropped on the way.
    backgrounds.erase (std::remove_if (backgrounds.begin(), backgrounds.end(),
                                       [] (const FrameBackground& e) { return e.frame == nullptr; }),
                       backgrounds.end());

    if (auto* existing = GetBackground (frame))
        return *existing;

    auto background = std::make_unique<SafeBackground>();
    background->SetDimAlpha (backgroundAlpha);
    // Refers to the heap object, so it stays valid when the pointer moves into the vector or the
    // vector grows.
    auto& made = *background;
    backgrounds.push_back ({ frame, std::move (background) });
    return made;
}

void SafeDialogManager::UpdateBackground (juce::Component* frame)
{
    if (frame == nullptr)
        return;

    juce::Array<SafeDialog*> modal, nonModal;

    // Filtering keeps the newest-first order, so index 0 below is the newest dialog of this frame,
    // not of the whole process.
    for (auto* d : modalDialogs)
        if (d->GetFrame() == frame)
            modal.add (d);

    for (auto* d : nonModalDialogs)
        if (d->GetFrame() == frame)
            nonModal.add (d);

    SafeBackground* background = nullptr;

    if (! modal.isEmpty())
    {
        background = &GetOrMakeBackground (frame);

        // Adding a component that is already a child does not raise it, so the background is
        // detached first and then added on top of its siblings.
        if (background->getParentComponent() == frame)
            frame->removeChildComponent (background);
        else if (auto* other = background->getParentComponent())
            other->removeChildComponent (background);

        background->setVisible (true);
        frame->addChildComponent (background);
        background->setBounds (0, 0, frame->getWidth(), frame->getHeight());
    }
    else if (auto* existing = GetBackground (frame))
    {
        // Only detached: the entry stays in the list and is used again for the frame's next modal
        // dialog.
        if (auto* parent = existing->getParentComponent())
            parent->removeChildComponent (existing);
    }

    for (int i = nonModal.size(); --i >= 0;)
    {
        auto* dialog = nonModal.getUnchecked (i);

        if (auto* parent = dialog->getParentComponent())
        {
            dialog->setVisible (modal.isEmpty());

            if (modal.isEmpty())
            {
                parent->removeChildComponent (dialog);
                parent->addChildComponent (dialog);
            }
        }
    }

    // Runs from oldest to newest, so the newest is added last and ends on top. After it closes,
    // the next one moves to index 0 and is enabled by the same pass.
    for (int i = modal.size(); --i >= 0;)
    {
        auto* dialog = modal.getUnchecked (i);

        if (auto* parent = dialog->getParentComponent())
        {
            dialog->setEnabled (i == 0);
            parent->removeChildComponent (dialog);
            background->addChildComponent (dialog);
        }
    }
}
