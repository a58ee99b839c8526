#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class AboutLinkButton;
class SafeDialog;

/** Tells that a publish went through, with the link to the product's edit page (opened through
    the web-page helper). Made once and shown again for every success. Message thread. */
class PublishSuccessDialog : public juce::Component,
                             public juce::Button::Listener
{
public:
    static constexpr const char* dialogId = "publishSuccessDlg";

    PublishSuccessDialog();
    ~PublishSuccessDialog() override;

    /** The link shows and opens text; the modal window, made on the first call, is centred on owner. */
    void Show (juce::Component* owner, const juce::String& text);

    SafeDialog* GetDialog() const noexcept { return dialog.get(); }
    AboutLinkButton& GetLink() noexcept { return *link; }
    juce::TextButton& GetCloseButton() noexcept { return closeButton; }

    void paint (juce::Graphics&) override;
    void resized() override {}
    void buttonClicked (juce::Button*) override;

private:
    std::unique_ptr<AboutLinkButton> link;
    juce::TextButton closeButton { "Close" };
    juce::Label caption;
    std::unique_ptr<SafeDialog> dialog;
};
