#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>

class KxCore;
class SafeDialog;

/** The link of the about box: a click opens its address through the checked web-page helper,
    never through a shell; an empty address opens nothing. The address is kept here, not as the
    framework button's URL (replacing a juce::URL copies an empty block through a null pointer). */
class AboutLinkButton : public juce::HyperlinkButton
{
public:
    AboutLinkButton (const juce::String& text, const juce::String& address);

    void SetAddress (const juce::String& newAddress);
    const juce::String& GetAddress() const noexcept { return address; }

    void clicked() override;

private:
    juce::String address;
};

/** The product's name, copyright, version, build and store link, shown in a modal dialog over
    the editor root of its instance. The editor root owns one and shows it when the engine asks;
    every showing reads the texts afresh from the settings and the catalog.

    Message thread only. The dialog is held weakly: once it was deleted elsewhere, the next
    showing makes a new one. */
class AboutBox : public juce::Component
{
public:
    static constexpr int width = 360, height = 180;
    static constexpr const char* dialogId = "aboutBox";

    explicit AboutBox (KxCore* core);
    ~AboutBox() override;

    /** Fills the texts and shows the box centred on the instance's editor root. */
    void Show();

    SafeDialog* GetDialog() const;
    const juce::Label& GetProductLabel() const noexcept { return *productLabel; }
    const juce::Label& GetCopyrightLabel() const noexcept { return *copyrightLabel; }
    const juce::Label& GetVersionNumber() const noexcept { return *versionNumber; }
    const juce::Label& GetBuildNumber() const noexcept { return *buildNumber; }
    AboutLinkButton& GetLink() noexcept { return *link; }

    void paint (juce::Graphics& g) override;
    void resized() override {}

private:
    juce::Label& AddLabel (std::unique_ptr<juce::Label>& label, const juce::String& text, float fontHeight, bool bold,
                           juce::Justification justification, juce::Rectangle<int> bounds);

    KxCore* core = nullptr;
    juce::Component::SafePointer<SafeDialog> dialog;
    std::unique_ptr<juce::Label> productLabel, copyrightLabel, buildCaption, buildNumber;
    std::unique_ptr<AboutLinkButton> link;
    std::unique_ptr<juce::Label> versionCaption, versionNumber;

    JUCE_DECLARE_NON_COPYABLE (AboutBox)
};
