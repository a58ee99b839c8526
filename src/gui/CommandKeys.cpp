#include "CommandKeys.h"

#include "windows/SafeDialog.h"
#include "windows/SafeDialogManager.h"

CommandKeys::CommandKeys (juce::Component& owner, juce::KeyPressMappingSet& mappings) : root (owner), commands (mappings)
{
}

bool CommandKeys::KeysBelongElsewhere (const juce::Component& root)
{
    if (auto* dialogs = SafeDialogManager::GetInstanceIfExists())
        for (auto* dialog : dialogs->GetModalDialogs())
            if (dialog != nullptr && dialog->IsOpen() && SafeDialog::FindFrame (dialog) == &root)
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
    if (KeysBelongElsewhere (root))
        return false;

    return commands.keyPressed (key, originatingComponent);
}

bool CommandKeys::keyStateChanged (bool isKeyDown, juce::Component* originatingComponent)
{
    // The mappings also run commands from key-down and key-up (for commands that want them).
    if (KeysBelongElsewhere (root))
        return false;

    return commands.keyStateChanged (isKeyDown, originatingComponent);
}
