/*
 * Lays out a fixed-size panel with a caption, a link and a close button, and shows it in a window
 * that the first Show creates and later calls reuse. Show rewrites the link before the window
 * opens, and the button closes the window but keeps its object for the next success.
 */
#include "PublishSuccessDialog.h"

#include "windows/AboutBox.h"
#include "windows/SafeDialog.h"

PublishSuccessDialog::PublishSuccessDialog()
{
    caption.setText ("Your build was published. Edit its product page here:", juce::dontSendNotification);
    caption.setJustificationType (juce::Justification::centred);
    caption.setColour (juce::Label::textColourId, juce::Colours::white);
    caption.setBounds (10, 10, 400, 24);
    addAndMakeVisible (caption);

    link = std::make_unique<AboutLinkButton> (juce::String(), juce::String());
    link->setColour (juce::HyperlinkButton::textColourId, juce::Colour (0xffeeff00u));
    link->setBounds (10, 40, 400, 24);
    addAndMakeVisible (*link);

    closeButton.setBounds (170, 76, 80, 24);
    closeButton.addListener (this);
    addAndMakeVisible (closeButton);
    setSize (420, 110);
}

PublishSuccessDialog::~PublishSuccessDialog()
{
    closeButton.removeListener (this);
    // The window was given this component to show, so it goes while the component is still whole.
    dialog.reset();
}

void PublishSuccessDialog::Show (juce::Component* owner, const juce::String& text)
{
    link->setButtonText (text);
    link->SetAddress (text);

    if (dialog == nullptr)
        dialog = std::make_unique<SafeDialog> (true, false, false);

    // With no owner the link is still updated, but no window opens.
    if (owner != nullptr)
        dialog->ShowCentred (owner, this, "Success!", dialogId);
}

void PublishSuccessDialog::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff323e44u));
}

void PublishSuccessDialog::buttonClicked (juce::Button* button)
{
    if (button == &closeButton && dialog != nullptr)
        dialog->Close();
}
