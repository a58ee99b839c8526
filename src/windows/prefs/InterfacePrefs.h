#pragma once

#include "PrefPage.h"

class KxCore;

/** The "Interface" page: double-click behaviour, tooltips, mouse wheel, knob drag style, presets
    and program changes, MIDI mappings of new instances, MPE and OpenGL (where the product has
    them), the colour theme (when the engine has two or more) and the default window size.
    Message thread only. */
class InterfacePrefs : public PrefPage,
                       public juce::Button::Listener,
                       public juce::Slider::Listener,
                       public juce::ComboBox::Listener
{
public:
    explicit InterfacePrefs (KxCore* core);
    ~InterfacePrefs() override;

    void PageShowing() override;

    void buttonClicked (juce::Button*) override;
    void sliderValueChanged (juce::Slider*) override;
    void comboBoxChanged (juce::ComboBox*) override;
    void paint (juce::Graphics&) override;
    void resized() override {}

private:
    void ResetWindowSize();
    void ShowRestartNotice (bool on);
    juce::Array<juce::String> GetThemeNames() const;

    KxCore* core;
    bool openGLAtLoad = false;
    // The controls, declared in the order they are made, so they go in reverse.
    std::unique_ptr<juce::Label> doubleClickLabel;
    std::unique_ptr<juce::ToggleButton> editValue, centerValue;
    std::unique_ptr<juce::Slider> tooltipDelay;
    std::unique_ptr<juce::Label> tooltipDelayLabel, milsText;
    std::unique_ptr<juce::ToggleButton> tooltipsOnChange, mouseWheel;
    std::unique_ptr<juce::TextButton> defaultWindowSize;
    std::unique_ptr<juce::ToggleButton> programChanges, askToSave, tooltipsOnMouseDown;
    std::unique_ptr<juce::Label> knobLabel;
    std::unique_ptr<juce::ComboBox> knobStyle;
    std::unique_ptr<juce::ToggleButton> useOpenGL, useMPE, rememberMappings;
    std::unique_ptr<juce::Label> themeLabel;
    std::unique_ptr<juce::ComboBox> themeDrop;

    JUCE_DECLARE_NON_COPYABLE (InterfacePrefs)
};
