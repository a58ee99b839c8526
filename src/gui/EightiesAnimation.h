#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>

/** The animated picture that covers the panel while no engine has been loaded into it: a night
    sky with twinkling stars, a red perspective grid below the horizon and an emblem. The panel
    creates and starts it, and deletes it once the engine's code file has been read. Message
    thread only. */
class EightiesAnimation : public juce::Component,
                          public juce::MultiTimer
{
public:
    static constexpr int timerId = 5000;
    static constexpr int interval = 60;   // milliseconds

    /** Nothing is drawn until the artwork is loaded. */
    EightiesAnimation();
    ~EightiesAnimation() override;

    /** Creates the four drawings from their SVG data, replacing earlier ones; true when all four
        exist. */
    bool LoadArtwork();
    /** The stars twinkle from now on; loads the artwork when needed and starts the timer when
        it is there. */
    void Start();
    /** Moving also turns the stars and pulses the grid. Switched off, the timer stops unless the
        animation was started. */
    void SetMoving (bool shouldMove);

    /** One tick of the animation (timer 5000): advances the phase and the grid, repaints. */
    void timerCallback (int id) override;
    void paint (juce::Graphics& g) override;

    bool IsArtworkLoaded() const noexcept { return artworkLoaded; }
    float GetPhase() const noexcept { return phase; }
    float GetStarsOpacity() const noexcept { return starsOpacity; }
    float GetGridFactor() const noexcept { return gridFactor; }

private:
    bool artworkLoaded = false;
    bool started = false;
    bool moving = false;
    std::unique_ptr<juce::Drawable> background, ground, stars, emblem;
    float gridFactor = 1.0f;
    int gridCounter = 0;
    juce::AffineTransform starsTransform;
    float phase = 0.0f;
    float starsOpacity = 1.0f;

    JUCE_DECLARE_NON_COPYABLE (EightiesAnimation)
};
