#pragma once

#include "PrefPage.h"

/** Shows a settings page the engine handed over: host-side copies of the engine page's controls
    (toggle and text buttons, combo boxes, text editors, groups, labels, sliders), with every edit
    reported back to the engine's page object by control name, so that the engine's own control
    changes and its listeners hear of it. The copies are made once, when the page is created; the
    engine's page object must outlive this page. Message thread only. */
class PluginPrefsPage : public PrefPage,
                        public juce::Button::Listener,
                        public juce::Slider::Listener,
                        public juce::ComboBox::Listener,
                        public juce::Label::Listener,
                        public juce::TextEditor::Listener
{
public:
    explicit PluginPrefsPage (PrefPage& enginePage);
    ~PluginPrefsPage() override;

    /** The copies, in the engine page's child order. */
    const juce::OwnedArray<juce::Component>& GetCopies() const noexcept { return controls; }
    const PrefPage& GetEnginePage() const noexcept { return enginePage; }

    void buttonClicked (juce::Button*) override;
    void sliderValueChanged (juce::Slider*) override;
    void comboBoxChanged (juce::ComboBox*) override;
    void labelTextChanged (juce::Label*) override;
    void textEditorTextChanged (juce::TextEditor&) override;
    void paint (juce::Graphics&) override;
    void resized() override {}

private:
    void MirrorEnginePage();
    /** The copy of one engine control, or null for a kind that is not mirrored. */
    std::unique_ptr<juce::Component> MakeCopy (juce::Component& child);

    juce::OwnedArray<juce::Component> controls;
    PrefPage& enginePage;

    JUCE_DECLARE_NON_COPYABLE (PluginPrefsPage)
};
