#include "WebStatusNoticeWindow.h"

WebStatusNoticeWindow::WebStatusNoticeWindow()
{
    setName ("webStatusNotice");
    setInterceptsMouseClicks (false, false);
}

void WebStatusNoticeWindow::ShowMessage (const juce::String& newText, int durationMs)
{
    text = newText;
    setVisible (true);
    toFront (false);
    repaint();
    startTimer (juce::jmax (1, durationMs));
}

void WebStatusNoticeWindow::timerCallback()
{
    stopTimer();
    setVisible (false);
}

void WebStatusNoticeWindow::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xe0202428));
    g.setColour (juce::Colours::white);
    g.setFont (14.0f);
    g.drawFittedText (text, getLocalBounds().reduced (8, 2), juce::Justification::centred, 2);
}
