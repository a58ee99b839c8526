#pragma once

#include "PrefPage.h"

#include <atomic>

/** The demo's own page of the host's settings panel: the output volume (the engine's state) as a
    slider. The host mirrors it and reports edits back by control name; the slider's edits set the
    volume, which the engine's panel timer records as an undo step. Message thread. */
class DemoPrefPage final : public PrefPage,
                           private juce::Slider::Listener
{
public:
    explicit DemoPrefPage (std::atomic<double>& volume);
    ~DemoPrefPage() override;

    /** The slider follows a volume changed elsewhere (MIDI, presets, undo); an edit of its own
        whose notification has not arrived yet stays. */
    void Follow();

    const char* GetPageTitle() override { return "Demo"; }
    const void* GetIconData (int which) override;
    int GetIconDataSize (int which) override;

    static constexpr const char* title = "Demo";
    static constexpr const char* volumeSliderName = "volume";

private:
    void sliderValueChanged (juce::Slider*) override;

    std::atomic<double>& volume;
    double followed;   // the volume the slider last showed or set
    juce::Label caption { "volumeLabel", "Output Volume:" };
    juce::Slider slider { juce::Slider::LinearHorizontal, juce::Slider::TextBoxRight };
};
