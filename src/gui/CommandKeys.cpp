#include "CommandKeys.h"

#include "windows/SafeDialog.h"
#include "windows/SafeDialogManager.h"

CommandKeys::CommandKeys (juce::Component& owner, juce::KeyPressMappingSet& mappings, std::function<juce::TextEditor*()> field)
    : root (owner), commands (mappings), openField (std::move (field))
{
    juce::Desktop::getInstance().addFocusChangeListener (this);
}

CommandKeys::~CommandKeys()
{
    juce::Desktop::getInstance().removeFocusChangeListener (this);
}

void CommandKeys::globalFocusChanged (juce::Component*)
{
    auto* focused = juce::Component::getCurrentlyFocusedComponent();

    // The window itself (or the editor around root) that took the focus knows no command either.
    const bool nobodyInside = focused == nullptr || focused->isParentOf (&root);

    if ((! nobodyInside && focused != &root) || ! root.isShowing() || root.isCurrentlyBlockedByAnotherModalComponent())
        return;

    // Nobody has the focus only while the window has it: another program took the window's.
    if (nobodyInside)
    {
        auto* peer = root.getPeer();

        if (peer == nullptr || ! peer->isFocused())
            return;
    }

    // The keys of a modal dialog are its own, also when the window, activated, gave them to root.
    if (auto* dialog = OpenModalDialog (root))
        dialog->grabKeyboardFocus();
    else if (nobodyInside)
        root.grabKeyboardFocus();
}

SafeDialog* CommandKeys::OpenModalDialog (const juce::Component& root)
{
    // Newest first.
    if (auto* dialogs = SafeDialogManager::GetInstanceIfExists())
        for (auto* dialog : dialogs->GetModalDialogs())
            if (dialog != nullptr && dialog->IsOpen() && SafeDialog::FindFrame (dialog) == &root)
                return dialog;

    return nullptr;
}

bool CommandKeys::KeysBelongElsewhere (const juce::Component& root)
{
    if (OpenModalDialog (root) != nullptr)
        return true;

    auto* focused = juce::Component::getCurrentlyFocusedComponent();

    if (focused == nullptr)
        return false;

    // A field (a label being edited, a search box) keeps its keys, in a dialog or not. A
    // non-modal tool window, the typing keyboard among them, leaves the commands to the editor.
    return dynamic_cast<juce::TextEditor*> (focused) != nullptr
           || focused->findParentComponentOfClass<juce::TextEditor>() != nullptr;
}

bool CommandKeys::keyPressed (const juce::KeyPress& key, juce::Component* originatingComponent)
{
    if (auto* field = openField != nullptr ? openField() : nullptr)
    {
        // The field saw this key already when it had the focus, and left it.
        if (originatingComponent == field || field->isParentOf (originatingComponent))
            return true;

        const juce::Component::SafePointer<juce::TextEditor> target (field);
        field->grabKeyboardFocus();

        if (target != nullptr)
            target->keyPressed (key);

        return true;
    }

    if (KeysBelongElsewhere (root))
        return false;

    return commands.keyPressed (key, originatingComponent);
}

bool CommandKeys::keyStateChanged (bool isKeyDown, juce::Component* originatingComponent)
{
    // The mappings also run commands from key-down and key-up (for commands that want them).
    if (KeysBelongElsewhere (root) || (openField != nullptr && openField() != nullptr))
        return false;

    return commands.keyStateChanged (isKeyDown, originatingComponent);
}
