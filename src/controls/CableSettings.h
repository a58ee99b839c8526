#pragma once

#include <juce_graphics/juce_graphics.h>

/** The cable layer's appearance settings. One copy lives in KxPrefs (the one the settings
    file stores); each cable layer keeps another with the same defaults. */
struct CableSettings
{
    bool transButCurJack = true;
    bool animationRunning = true;
    double animationSpeed = 0.5;
    float signalSpeed = 200.0f;
    juce::int32 spawnIntervalMs = 500;
    bool movesAway = false;
    bool threeD = true;
    bool shadows = true;
    double thickness = 1.0;
    float transparency = 0.3f;
    bool animateCables = true;
    juce::Colour colour { 0xFFF0EB26 };
    bool randomColour = true;
    bool platterAnimations = true;
    bool showCables = true;
};
