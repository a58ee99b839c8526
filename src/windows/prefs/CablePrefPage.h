#pragma once

#include "PrefPage.h"

class KxCore;
class CableMgr;
struct CableSettings;

/** The "Cables" page, offered only in products with patch cables: how cables are drawn and
    animated. Every change goes into the cable settings at once and the cable layer redraws.
    Message thread only. */
class CablePrefPage : public juce::ChangeListener,
                      public PrefPage,
                      public juce::Button::Listener,
                      public juce::Slider::Listener
{
public:
    explicit CablePrefPage (KxCore* core);
    ~CablePrefPage() override;

    void PageShowing() override;

    void changeListenerCallback (juce::ChangeBroadcaster*) override {}
    void buttonClicked (juce::Button*) override;
    void sliderValueChanged (juce::Slider*) override;
    void paint (juce::Graphics&) override;
    void resized() override {}

private:
    CableMgr* GetCables() const;
    /** The block the cable layer reads: the settings' while an instance lives, else the layer's. */
    CableSettings& GetSettings() const;
    void ShowAnimated (bool animated);

    KxCore* core;
    // The controls, declared in the order they are made, so they go in reverse.
    std::unique_ptr<juce::GroupComponent> transparentGroup;
    std::unique_ptr<juce::ToggleButton> showSignal;
    std::unique_ptr<juce::Slider> signalSpeed;
    std::unique_ptr<juce::ToggleButton> threeD, shadows, animate, allCables;
    std::unique_ptr<juce::Label> thicknessLabel;
    std::unique_ptr<juce::Slider> thickness;
    std::unique_ptr<juce::Label> speedLabel;
    std::unique_ptr<juce::ToggleButton> moveAway, jackAnimations, allButHover;

    JUCE_DECLARE_NON_COPYABLE (CablePrefPage)
};
