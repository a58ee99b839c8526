#pragma once

#include <functional>
#include <juce_gui_basics/juce_gui_basics.h>

class SafeDialog;

/** The editor's key commands, reached only by keys that belong to the editor itself. A key that
    a dialog, a settings page or a text field leaves unused rises to the editor root; it must not
    run a command there ("0" typed into a dialog would zoom the editor). So no command runs while
    the root has a modal dialog open, or while the keyboard focus lies in a text field. While a
    value field is open every key is the field's: one that reaches the root instead (the window
    handed the focus to another control meanwhile) goes to the field, which takes the focus back.
    A closing field gives the focus to nobody, and the window's own component, which gets the
    keys then, knows no command: so while root's window keeps the display's focus, root takes a
    focus that went to nobody (root must want the keyboard focus). Message thread only. */
class CommandKeys : public juce::KeyListener,
                    private juce::FocusChangeListener
{
public:
    /** root: the component whose key listener this is; commands: its key mappings (not owned);
        openField: the value field open in root now, or null. */
    CommandKeys (juce::Component& root, juce::KeyPressMappingSet& commands, std::function<juce::TextEditor*()> openField);
    ~CommandKeys() override;

    bool keyPressed (const juce::KeyPress&, juce::Component* originatingComponent) override;
    bool keyStateChanged (bool isKeyDown, juce::Component* originatingComponent) override;

    /** True when a key now would belong to a dialog or a field rather than to root's commands. */
    static bool KeysBelongElsewhere (const juce::Component& root);
    /** The newest modal dialog open over root, or null. */
    static SafeDialog* OpenModalDialog (const juce::Component& root);

private:
    void globalFocusChanged (juce::Component* focused) override;

    juce::Component& root;
    juce::KeyPressMappingSet& commands;
    std::function<juce::TextEditor*()> openField;

    JUCE_DECLARE_NON_COPYABLE (CommandKeys)
};
