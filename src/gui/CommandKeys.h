#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The editor's key commands, reached only by keys that belong to the editor itself. A key that
    a dialog, a settings page or a text field leaves unused rises to the editor root; it must not
    run a command there ("0" typed into a dialog would zoom the editor). So no command runs while
    the root has a modal dialog open, or while the keyboard focus lies in a text field.
    Message thread only. */
class CommandKeys : public juce::KeyListener
{
public:
    /** root: the component whose key listener this is; commands: its key mappings (not owned). */
    CommandKeys (juce::Component& root, juce::KeyPressMappingSet& commands);

    bool keyPressed (const juce::KeyPress&, juce::Component* originatingComponent) override;
    bool keyStateChanged (bool isKeyDown, juce::Component* originatingComponent) override;

    /** True when a key now would belong to a dialog or a field rather than to root's commands. */
    static bool KeysBelongElsewhere (const juce::Component& root);

private:
    juce::Component& root;
    juce::KeyPressMappingSet& commands;

    JUCE_DECLARE_NON_COPYABLE (CommandKeys)
};
