#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The strip that shows online-service notices over the editor for a while. Message thread. */
class WebStatusNoticeWindow : public juce::Component, private juce::Timer
{
public:
    WebStatusNoticeWindow();

    /** Shows the text for that many milliseconds. */
    void ShowMessage (const juce::String& text, int durationMs);
    const juce::String& GetText() const noexcept { return text; }

    void paint (juce::Graphics&) override;

private:
    void timerCallback() override;
    juce::String text;
};
