#pragma once

// The demo's animated picture: a film strip the artwork tool draws into the data file, named for
// the image controls.

#include <juce_core/juce_core.h>

namespace DemoImagesArtwork
{
    constexpr const char* imageType = "image";
    constexpr const char* spinnerStrip = "demoSpinner";   // spinnerFrames cells side by side
    constexpr int spinnerFrames = 12;
    constexpr int spinnerCell = 72;

    /** The resource tree with the spinner strip added (artwork tool only). */
    juce::MemoryBlock AddImagesArtwork (const juce::MemoryBlock& rez);
}
