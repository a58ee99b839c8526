#pragma once

// The demo's jack sockets, drawn into the same resource tree as the rest of its artwork:
// "demoJack" (type "jack") and "demoPolyJack" (type "polyjack"), section "jack", normal and hover.

#include <juce_graphics/juce_graphics.h>

#include "DemoArtwork.h"

namespace JackArtwork
{
constexpr int size = 32;

inline juce::Image Socket (juce::Colour ring, bool hover)
{
    juce::Image image (juce::Image::ARGB, size, size, true);
    juce::Graphics g (image);
    const auto box = image.getBounds().toFloat();
    g.setColour (juce::Colour (0xff0e1014));
    g.fillEllipse (box.reduced (1.0f));
    g.setColour (hover ? ring.brighter (0.5f) : ring);
    g.drawEllipse (box.reduced (3.0f), 3.0f);
    g.setColour (juce::Colour (0xff050607));
    g.fillEllipse (box.reduced (9.0f));
    return image;
}

/** Adds both skins through the artwork's builder; png turns an image into file bytes. */
template <class Builder, class ToPng>
void Add (Builder& rez, ToPng&& png)
{
    const auto add = [&] (const char* skin, const char* type, juce::Colour ring)
    {
        const auto name = juce::String (skin) + " socket";   // apart from the skin's own name
        rez.AddSkin (skin, type, { { "jack", { { "normal", rez.AddImage (name, png (Socket (ring, false))) },
                                               { "hover", rez.AddImage (name + " hover", png (Socket (ring, true))) } } } });
    };

    add (DemoArtwork::jackSkin, DemoArtwork::jackType, juce::Colour (0xfff2b84b));
    add (DemoArtwork::polyJackSkin, DemoArtwork::polyJackType, juce::Colour (0xff4fc3b5));
}
}
