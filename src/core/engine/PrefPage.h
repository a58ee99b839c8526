#pragma once

// A page of the settings panel. The built-in pages derive from it, and so does a page object an
// engine hands over through KxHost::AddPreferencePage: the host reads its title and icons and
// reports the user's edits to it by control name. Header only, so an engine compiles the same
// vtable as the host (the order of the virtual operations below is part of the contract).
//
// Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

class PrefPage : public juce::Component
{
public:
    ~PrefPage() override = default;

    /** The panel was shown with this page current; reload the values. */
    virtual void PageShowing() {}
    /** The panel is closing with this page current. */
    virtual void PageClosing() {}
    /** Engine pages: the tab title (UTF-8); null for the built-in pages. */
    virtual const char* GetPageTitle() { return nullptr; }
    /** Engine pages: an encoded tab image (SVG or a raster format); which = 0 normal, 1 mouse
        over, 2 pressed. */
    virtual const void* GetIconData (int which) { juce::ignoreUnused (which); return nullptr; }
    virtual int GetIconDataSize (int which) { juce::ignoreUnused (which); return 0; }

    // The four setters act on the first direct child (in child order) whose component name equals
    // the name; when that child is not of the kind the setter handles, nothing happens.

    /** A text editor gets the text with its change message; else a label, with notification. */
    virtual void SetControlText (const char* name, const char* text)
    {
        auto* child = FindNamedChild (name);

        if (auto* editor = dynamic_cast<juce::TextEditor*> (child))
        {
            editor->setText (juce::String::fromUTF8 (text), true);
        }
        else if (auto* label = dynamic_cast<juce::Label*> (child))
        {
            label->setText (juce::String::fromUTF8 (text), juce::sendNotification);
        }
    }

    virtual void SetSliderValue (const char* name, double value)
    {
        if (auto* slider = dynamic_cast<juce::Slider*> (FindNamedChild (name)))
            slider->setValue (value, juce::sendNotificationAsync);
    }

    /** Delivered asynchronously, as a mouse click is. */
    virtual void ClickButton (const char* name)
    {
        if (auto* button = dynamic_cast<juce::Button*> (FindNamedChild (name)))
            button->triggerClick();
    }

    virtual void SetComboBoxSelectedId (const char* name, int id)
    {
        if (auto* box = dynamic_cast<juce::ComboBox*> (FindNamedChild (name)))
            box->setSelectedId (id, juce::sendNotificationAsync);
    }

protected:
    juce::Component* FindNamedChild (const char* name) const
    {
        const auto wanted = juce::String::fromUTF8 (name != nullptr ? name : "");

        for (auto* child : getChildren())
            if (child->getName() == wanted)
                return child;

        return nullptr;
    }
};
